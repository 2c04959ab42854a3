/*
 * Imports and exports the setup text. An import reads a file or an in-memory text into source
 * lines, attaches SetupStream to them, and lets TSetupReader parse the "name=value" entries after
 * the magic word. The entries go into a copy of ConfigImage and SecretCount, which is put in place
 * only after every entry has been read, so a failed import changes nothing. Text errors are
 * rethrown with their file and line. ScriptFile entries compile a script into the same copy
 * through a reader function that differs between file and text imports. SetupFileText writes the
 * entries back from the page values and ConfigImage.
 */
#include "app/core/SetupFile.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "app/core/SetupPages.h"
#include "compiler/CompileScript.h"
#include "compiler/TScript.h"
#include "objlib/ConfigImage.h"
#include "objlib/Errors.h"
#include "objlib/PositionText.h"
#include "objlib/LogChannel.h"
#include "objlib/ProgramDir.h"
#include "reader/ConfigMemory.h"

// The stream from which ReadSetupValue, ReadSetupString and the reader take their tokens;
// TSetupStreamScope attaches it for one import.
TCharStream SetupStream;

namespace {

constexpr const char* kSetupMagicWord = "DODUZAVIZERAZ";

// The message of a failed import: position and message, at most 199 characters.
char SetupPositionText[200];

// Reads the script named by a ScriptFile entry into script; holder is the
// file that holds the entry.
using TScriptReader = std::function<void(const char* path, const char* holder, TSourceText& script)>;

// Keeps SetupStream on the lines of one import and detaches it afterwards.
class TSetupStreamScope {
public:
    explicit TSetupStreamScope(const TList<TSourceLine>& lines) { SetupStream.Attach(lines); }
    // The reset also runs when parsing throws, so the stream never keeps pointing at the lines of
    // a finished import.
    ~TSetupStreamScope() {
        SetupStream.lines = nullptr;
        SetupStream.line = 0;
        SetupStream.column = 0;
    }
    TSetupStreamScope(const TSetupStreamScope&) = delete;
    TSetupStreamScope& operator=(const TSetupStreamScope&) = delete;
};

// One import: the entries of the text into a working copy of the image.
class TSetupReader {
public:
    // textBytes and files: what the import has read so far; the scripts
    // that it compiles count towards the same bounds.
    TSetupReader(unsigned char* image, int& secretCount, std::int64_t textBytes, int files,
                 const TScriptReader& readScript)
        : image_(image), secretCount_(secretCount), textBytes_(textBytes), files_(files), readScript_(readScript) {}

    void ReadAll() {
        // Anything other than the magic word is rejected before any byte of the copy changes.
        if (!(SetupStream.ReadName() == kSetupMagicWord)) ThrowText("Invalid configuration file");
        for (;;) {
            SetupStream.SkipBlanks();
            // Reaching the end of the text after blanks is the only normal way out; each entry is
            // a name, blanks, '=' and then its value.
            if (SetupStream.AtEnd()) return;
            const TString key = SetupStream.ReadName();
            SetupStream.SkipBlanks();
            if (SetupStream.Get() != '=') ThrowText("'=' expected");
            ReadEntry(key);
        }
    }

private:
    unsigned char& Byte(int address) { return image_[address]; }

    void SetBits(int address, unsigned mask, unsigned value) {
        // Bits outside mask are kept: with byte 0xFF, mask 0x60 and value 0x20, the result is 0x9F
        // | 0x20 = 0xBF.
        Byte(address) = static_cast<unsigned char>((Byte(address) & ~mask) | (value & mask));
    }

    // Clears the field's bits, then sets the code of the word that follows.
    void ReadWord(int address, unsigned mask, int shift, const char* const* words, int count) {
        SetBits(address, mask, 0);
        const TString word = SetupStream.ReadName();
        for (int i = 0; i < count; ++i) {
            if (word == words[i]) {
                // The code is the word's position shifted into the field: "BLINK" is at position
                // 2, and with shift 2 it gives 0x08 within mask 0x0C.
                SetBits(address, mask, static_cast<unsigned>(i) << shift);
                return;
            }
        }
        ThrowText("'%s' is not supported", word.c_str());
    }

    // After blanks, whether a number or a character literal follows.
    static bool NumberFollows() {
        SetupStream.SkipBlanks();
        // Only a number or a character literal continues a list, so a list entry ends at the next
        // entry name or at the end of the text.
        return SetupStream.NextTokenKind() == kTokenNumber;
    }

    // Each branch reads exactly one value or list for its name; a name not handled here throws.
    void ReadEntry(const TString& key) {
        static const char* const kLeds[] = {"OFF", "ON", "BLINK"};
        static const char* const kBeeps[] = {"LOW", "HIGH", "SUCCESS", "FAILED", "NONE"};
        if (key == "OperationMode") {
            SetupStream.SkipBlanks();
            const unsigned mode = SetupStream.ReadNumber();
            // The value must fit the two low bits of the mode byte, which it shares with other
            // fields.
            if (mode > 2) ThrowText("value is out range, which is %d-%d", 0, 2);
            SetBits(kCfgModeByte, 0x03, mode);
        } else if (key == "V24Baudrate") {
            ReadBaudrate();
        } else if (key == "V24Parity") {
            SetBits(kCfgV24Byte, 0x60, 0);
            const TString word = SetupStream.ReadName();
            // NONE keeps the bits cleared above; EVEN stores 0x20 and ODD stores 0x60.
            if (word == "NONE") {
            } else if (word == "EVEN") {
                SetBits(kCfgV24Byte, 0x60, 0x20);
            } else if (word == "ODD") {
                SetBits(kCfgV24Byte, 0x60, 0x60);
            } else {
                ThrowText("Parity '%s' is not supported", word.c_str());
            }
        } else if (key == "V24AppendLF") {
            // The value, 0 or 1, is moved to bit 7 of the mode byte.
            SetBits(kCfgModeByte, 0x80, ReadSetupValue(1) << 7);
        } else if (key == "StartupLEDGreen") {
            ReadWord(kCfgModeByte, 0x0C, 2, kLeds, 3);
        } else if (key == "StartupLEDRed") {
            ReadWord(kCfgModeByte, 0x30, 4, kLeds, 3);
        } else if (key == "StartupVolume") {
            SetBits(kCfgSoundByte, 0x07, 0);
            SetBits(kCfgSoundByte, 0x07, ReadSetupValue(4));
        } else if (key == "StartupBeep") {
            ReadWord(kCfgSoundByte, 0x38, 3, kBeeps, 5);
        } else if (key == "KeyRate") {
            const unsigned rate = ReadSetupValue(65535);
            // The rate is stored low byte first: 500 is 0x1F4, so the bytes are 0xF4 and then
            // 0x01.
            Byte(kCfgKeyRate) = static_cast<unsigned char>(rate & 0xFF);
            Byte(kCfgKeyRate + 1) = static_cast<unsigned char>(rate >> 8);
        } else if (key == "SendALTCodes") {
            SetBits(kCfgModeByte, 0x40, ReadSetupValue(1) << 6);
        } else if (key == "KeyCodes") {
            ReadKeyCodes();
        } else if (key == "Script") {
            int i = 0;
            while (NumberFollows()) {
                // The limit is checked before each byte, so exactly kCfgScriptSize bytes are
                // accepted and one more throws.
                if (i >= kCfgScriptSize) ThrowText("script exceed maximum size (%d bytes)", kCfgScriptSize);
                Byte(kCfgScript + i) = static_cast<unsigned char>(ReadSetupValue(255));
                ++i;
            }
        } else if (key == "Secrets") {
            ReadSecrets();
        } else if (key == "ScriptFile") {
            ReadScriptFile();
        } else {
            ThrowText("unknown value '%s'", key.c_str());
        }
    }

    void ReadBaudrate() {
        static constexpr unsigned kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600};
        SetBits(kCfgV24Byte, 0x0F, 0);
        SetupStream.SkipBlanks();
        const unsigned rate = SetupStream.ReadNumber();
        // Rate 0 zeroes the whole byte, parity included; SetupFileText then writes only
        // "V24Baudrate=0", with no parity line.
        if (rate == 0) {
            Byte(kCfgV24Byte) = 0;
            return;
        }
        for (unsigned code = 0; code < 7; ++code) {
            if (rate == kRates[code]) {
                // Baud codes start at 4, so 9600, at position 3, stores 7.
                SetBits(kCfgV24Byte, 0x0F, code + 4);
                return;
            }
        }
        ThrowText("Baudrate %lu is not supported", static_cast<unsigned long>(rate));
    }

    void ReadScriptFile() {
        // The secret count is set to 0 before the script is compiled, and StoreImage receives it
        // as a reference.
        secretCount_ = 0;
        SetupStream.SkipBlanks();
        // The line is taken before the string is read, so it is the line of this entry; its file
        // name lets the file import look for a relative script beside the setup file.
        const TSourceLine* holder = SetupStream.CurrentLine();
        const TString path = ReadSetupString();
        LogInfo(&ProtocolLog, "Compiling script '%s'\n", path.c_str());
        // The script's text starts from the bytes and files read so far; the totals are carried
        // back, so later entries count on from them.
        TSourceText script(textBytes_, files_);
        readScript_(path.c_str(), holder ? holder->FileName() : "", script);
        textBytes_ = script.TextBytes();
        files_ = script.FilesRead();
        TScript compiled;
        CompileSource(script, compiled);
        compiled.StoreImage(image_, secretCount_);
    }

    void ReadKeyCodes() {
        int count = 0;
        // The count is rewritten after each complete entry, so it always matches the entries
        // stored so far in the copy.
        Byte(kCfgKeyCount) = 0;
        while (NumberFollows()) {
            // The table ends at 48 entries; nothing is written beyond it.
            if (count >= kMaxKeyEntries) ThrowText("key codes exceed maximum size (%d entries)", kMaxKeyEntries);
            unsigned char entry[3];
            for (unsigned char& b : entry) b = static_cast<unsigned char>(ReadSetupValue(255));
            SetupStream.SkipBlanks();
            // Each entry is three values followed by ';', as in "32 0 44;".
            if (SetupStream.Get() != ';') ThrowText("semicolon expected");
            std::memcpy(&Byte(kCfgKeyCodes + 3 * count), entry, sizeof entry);
            ++count;
            Byte(kCfgKeyCount) = static_cast<unsigned char>(count);
        }
    }

    void ReadSecrets() {
        secretCount_ = 0;
        int i = 0;
        while (NumberFollows()) {
            if (i >= kCfgMaxSecrets) ThrowText("secrets exceeds maximum size (%d bytes)", kCfgMaxSecrets);
            Byte(kCfgSecretBytes + i) = static_cast<unsigned char>(ReadSetupValue(255));
            ++i;
        }
        // With 3 values given, the count becomes 3 and bytes 3 to kCfgMaxSecrets - 1 are set to
        // 0xFF.
        secretCount_ = i;
        for (; i < kCfgMaxSecrets; ++i) Byte(kCfgSecretBytes + i) = 0xFF;
    }

    unsigned char* image_;
    int& secretCount_;
    std::int64_t textBytes_;
    int files_;
    const TScriptReader& readScript_;
};

// Gives a message of the entries its position: the file and line that the
// stream stands on, or the end of the text.
[[noreturn]] void ThrowWithPosition(const TList<TSourceLine>& lines, const char* message) {
    // When the stream has no current line, the message names the end of the text and the number of
    // lines instead.
    const TSourceLine* line = SetupStream.CurrentLine();
    if (line) {
        FormatPosition(SetupPositionText, sizeof SetupPositionText, line->FileName(), line->lineNo, message);
    } else {
        std::snprintf(SetupPositionText, sizeof SetupPositionText, "Unexpected end of file from line %d\n",
                      static_cast<int>(lines.Count()));
    }
    // It is thrown as const char*, the type the error guard logs as text; the buffer is static, so
    // the pointer is still valid after this frame ends.
    throw static_cast<const char*>(SetupPositionText);
}

// Reads the entries of source into a copy of ConfigImage and SecretCount and
// puts the copy in place once all of them have been read.
void ImportSource(const TSourceText& source, const TScriptReader& readScript) {
    unsigned char image[kConfigSize];
    // Working on a copy means that an entry failing anywhere leaves ConfigImage and SecretCount as
    // they were.
    std::memcpy(image, ConfigImage, sizeof image);
    int secretCount = SecretCount;
    {
        TSetupStreamScope scope(source.lines);
        TSetupReader reader(image, secretCount, source.TextBytes(), source.FilesRead(), readScript);
        try {
            reader.ReadAll();
        } catch (const char* message) {
            // Only errors thrown as const char* are given a position here; other exception types
            // pass out unchanged.
            ThrowWithPosition(source.lines, message);
        }
    }
    // This is reached only when ReadAll returned, after the scope has detached the stream.
    std::memcpy(ConfigImage, image, sizeof image);
    SecretCount = secretCount;
}

}  // namespace

unsigned ReadSetupValue(unsigned maximum) {
    SetupStream.SkipBlanks();
    const unsigned value = SetupStream.ReadNumber();
    // With maximum 255, the values 0 to 255 are accepted; 256 throws, and the message states the
    // range.
    if (value > maximum) ThrowText("value is out range, which is %d-%d", 0, static_cast<int>(maximum));
    return value;
}

TString ReadSetupString() {
    // A string runs from a double quote to the next one, with no escapes; reaching the end before
    // the closing quote throws.
    if (SetupStream.Get() != '"') ThrowText("string argument expected");
    TString text;
    for (;;) {
        if (SetupStream.AtEnd()) ThrowText("unexpected end of line in string");
        const char c = SetupStream.Get();
        if (c == '"') return text;
        text += c;
    }
}

void ImportSetupFile(const char* path) {
    TSourceText source;
    source.ReadFile(path);
    ImportSource(source, [](const char* script, const char* holder, TSourceText& text) {
        // As written, else beside the setup file that names it.
        const TString beside = PathBeside(holder, TString(script));
        // The path as written is used whenever it exists; the path beside the holder is used only
        // when it exists and the written one does not.
        const bool useBeside = beside.length > 0 && !TFile::Exists(script) && TFile::Exists(beside);
        text.ReadFile(useBeside ? beside.c_str() : script);
    });
}

void ImportSetupText(const char* name, std::string_view text, const TSourceFileMap& files) {
    TSourceText source;
    source.ReadText(name, text, files);
    ImportSource(source, [&files](const char* script, const char*, TSourceText& scriptText) {
        // Scripts come only from the supplied map, looked up by their exact name; an empty name
        // gets its own message.
        const auto found = files.find(std::string_view(script));
        if (found == files.end()) {
            if (!*script) ThrowText("no file name given");
            ThrowText("unable to open file '%s'", script);
        }
        scriptText.ReadText(script, found->second, files);
    });
}

namespace {

void AppendNumber(std::string& text, int value) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    text += number;
}

// "name=value\n".
void AppendLine(std::string& text, const char* name, int value) {
    text += name;
    text += '=';
    AppendNumber(text, value);
    text += '\n';
}

const char* Pick(const char* const* words, int count, int index) {
    // An index outside the list prints "?" instead of reading past the array.
    return index >= 0 && index < count ? words[index] : "?";
}

// Numbers of bytes, sixteen a line.
void AppendBytes(std::string& text, const unsigned char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        AppendNumber(text, bytes[i]);
        // A line break follows every sixteenth byte and the last one, so 20 bytes give lines of 16
        // and 4; a count of 0 writes nothing.
        text += (i % 16 == 15 || i == count - 1) ? '\n' : ' ';
    }
}

}  // namespace

std::string SetupFileText(const TPageValues& pages) {
    static const char* const kBauds[] = {"1200", "2400", "4800", "9600", "19200", "38400", "57600"};
    static const char* const kParities[] = {"NONE", "EVEN", "?", "ODD"};
    static const char* const kLeds[] = {"OFF", "ON", "BLINK"};
    static const char* const kBeeps[] = {"LOW", "HIGH", "SUCCESS", "FAILED", "NONE"};

    // The mode, sound and V24 fields are written from these three bytes, which are computed from
    // the page values; the key codes, script and secrets come straight from ConfigImage.
    const unsigned mode = ModeByteOf(pages, ConfigImage[kCfgModeByte]);
    const unsigned sound = SoundByteOf(pages, ConfigImage[kCfgSoundByte]);
    const unsigned v24 = GetV24Settings(pages);

    std::string text = "DODUZAVIZERAZ\n";
    AppendLine(text, "OperationMode", static_cast<int>(mode & 3));
    AppendLine(text, "SendALTCodes", static_cast<int>((mode >> 6) & 1));
    AppendLine(text, "V24AppendLF", static_cast<int>((mode >> 7) & 1));
    text += "V24Baudrate=";
    // The baud code minus 4 indexes the names, so code 7 gives "9600"; codes below 4 or above 10
    // print "?".
    text += v24 == 0 ? "0" : Pick(kBauds, 7, static_cast<int>(v24 & 0x0F) - 4);
    text += '\n';
    if (v24 != 0) {
        text += "V24Parity=";
        // The parity field (bits 5 and 6) is 0 for NONE, 1 for EVEN and 3 for ODD, matching the
        // import's 0x20 and 0x60; field value 2 prints "?".
        text += kParities[(v24 >> 5) & 3];
        text += '\n';
    }
    text += "StartupLEDGreen=";
    text += Pick(kLeds, 3, static_cast<int>((mode >> 2) & 3));
    text += "\nStartupLEDRed=";
    text += Pick(kLeds, 3, static_cast<int>((mode >> 4) & 3));
    text += '\n';
    AppendLine(text, "StartupVolume", static_cast<int>(sound & 7));
    text += "StartupBeep=";
    // (sound >> 3) & 7 can be 0 to 7; the values 5 to 7 print "?".
    text += Pick(kBeeps, 5, static_cast<int>((sound >> 3) & 7));
    text += '\n';
    // The rate is written from the page's list index, not from the two stored rate bytes.
    AppendLine(text, "KeyRate", static_cast<int>(KeyRateOfIndex(pages.rateIndex)));

    text += "KeyCodes=\n";
    const int keys = KeyEntryCount();
    for (int i = 0; i < keys; ++i) {
        const unsigned char* entry = ConfigImage + kCfgKeyCodes + 3 * i;
        char line[48];
        std::snprintf(line, sizeof line, "%d %d %d;", entry[0], entry[1], entry[2]);
        text += line;
        // Four entries go on each line, each ending in ';', which is the form ReadKeyCodes reads
        // back.
        text += (i % 4 == 3 || i == keys - 1) ? '\n' : ' ';
    }
    text += "Script=\n";
    // All kCfgScriptSize bytes of the script area are written, including any unused tail.
    AppendBytes(text, ConfigImage + kCfgScript, kCfgScriptSize);
    text += "Secrets=\n";
    // SecretCount is clamped to 0..kCfgMaxSecrets, so at most that many bytes are printed; 0
    // leaves the entry empty, which an import reads as no secrets.
    const int secrets = SecretCount < 0 ? 0 : SecretCount > kCfgMaxSecrets ? kCfgMaxSecrets : SecretCount;
    AppendBytes(text, ConfigImage + kCfgSecretBytes, secrets);
    return text;
}
