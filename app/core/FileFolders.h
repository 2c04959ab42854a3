// Where each kind of file dialog starts: the folder of the file last chosen
// in a dialog of that kind during this run, at first the working directory.
// Nothing is stored between runs.
#pragma once

#include <string>

enum class FileKind { Setup, Script };

class TFileFolders {
public:
    // The folder a dialog of this kind starts in.
    std::string Start(FileKind kind) const;
    // Notes the folder of a chosen file; an empty path (cancelled) changes nothing.
    void Remember(FileKind kind, const std::string& path);

private:
    std::string folders_[2];
};
