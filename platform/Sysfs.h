// Small readers for the sysfs trees that device detection, hidraw and the
// keyboard LEDs look at. Every path is built from a root that tests replace
// with a directory of their own.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The whole file as text, without trailing white space; false when it can't be read.
bool ReadSysfsText(const std::string& path, std::string& text);
// The file's first word read as a hexadecimal number (as "idVendor" holds it).
bool ReadSysfsHex(const std::string& path, unsigned& value);
// The whole file as bytes; false when it can't be read.
bool ReadSysfsBytes(const std::string& path, std::vector<unsigned char>& bytes);
// The last component of the target of the link at path ("" when it is no link).
std::string SysfsLinkName(const std::string& path);

// The names in dir that start with prefix, sorted so that digit runs compare
// by value ("hidraw2" before "hidraw10", "1-1.2" before "1-1.10").
std::vector<std::string> ListSysfsDir(const std::string& dir, const std::string& prefix = "");
// The ordering that ListSysfsDir uses.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace platform
