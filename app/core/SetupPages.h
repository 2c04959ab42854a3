// The setup bytes of the configuration image and the page values that show
// them: the RS-232 byte, the sound byte, the mode byte and the key rate, and
// CollectSetup / ApplySetup between ConfigImage and the pages. A field whose
// stored code has no list entry shows no selection, and collecting keeps its
// bits as the image holds them.
#pragma once

#include "app/core/PageValues.h"

// The firmware version word (0x0420 is V4.20) and variant byte of the device information.
unsigned FirmwareVersion();
unsigned FirmwareVariant();

// RS232 page.
unsigned char GetV24Settings(const TPageValues& pages);
void SetV24Settings(TPageValues& pages, unsigned char v24Byte, unsigned firmware);
void SetV24Default(TPageValues& pages);
// The "Default Settings" box was clicked and reads useDefault now.
void V24DefaultClicked(TPageValues& pages);

// Transparent page.
void SetStartupSound(TPageValues& pages, unsigned char soundByte, unsigned firmware);

// Keyboard page: the rate of a list position and the position of a rate.
unsigned KeyRateOfIndex(int rateIndex);
int RateIndexOf(unsigned ms);

// The pages into the setup fields of ConfigImage (262 to 266), the key count
// as the key list reads it (at most 48), checksum renewed.
void CollectSetup(const TPageValues& pages);
// The setup fields of ConfigImage into the pages, with the firmware's enable rules.
// The key table itself is shown by the keyboard page.
void ApplySetup(TPageValues& pages);

// What the pages say, as CollectSetup forms it; fields without a selection
// take their bits from image.
unsigned char ModeByteOf(const TPageValues& pages, unsigned char imageModeByte);
unsigned char SoundByteOf(const TPageValues& pages, unsigned char imageSoundByte);

// The key table holds 48 entries; a stored count above that reads as 48.
constexpr int kMaxKeyEntries = 48;
int KeyEntryCount();
