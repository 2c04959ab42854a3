// What an open file carries besides its bytes, mode, owner and group, which
// a new file put in its place would not have.
#pragma once

namespace platform {

// True when the file has an access ACL beyond its mode, or extended
// attributes of the user namespace (user.*). Security labels, which every
// file has on some systems, do not count. False when the file system keeps
// no attributes.
bool CarriesAclOrUserAttributes(int fd);

}  // namespace platform
