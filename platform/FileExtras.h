// What an open file carries besides its bytes, mode, owner and group, which
// a new file put in its place would not have, or would have besides.
#pragma once

namespace platform {

// True when the file has an access ACL beyond its mode, or extended
// attributes of the user namespace (user.*). Security labels, which every
// file has on some systems, do not count. False when the file system keeps
// no attributes.
bool CarriesAclOrUserAttributes(int fd);

// True when the file has an access ACL (system.posix_acl_access).
bool HasAccessAcl(int fd);

// Removes the file's access ACL, so that its mode alone tells who may use
// it; true when it has none afterwards.
bool RemoveAccessAcl(int fd);

// The file's inode flags (FS_IOC_GETFLAGS: append-only, immutable, ...); fd
// must be opened for reading, not with O_PATH. 0 when the file system keeps
// none.
unsigned InodeFlags(int fd);

}  // namespace platform
