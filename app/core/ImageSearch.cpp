/*
 * Lists the .bix files of a directory and loads each one as a flash image, keeping those whose
 * compatibility equals the reader's product type. ImageFileNames gives the sorted names.
 * SearchCompatibleImages joins each name to dir by plain concatenation, so dir must end in its
 * separator. It logs one error line for each image that fails to load and goes on with the rest.
 */
#include "app/core/ImageSearch.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "objlib/Errors.h"
#include "objlib/LogChannel.h"
#include "reader/TFlashImage.h"

namespace {

bool EndsInBix(const std::string& name) {
    static const char kExt[] = ".bix";
    // n leaves out the terminating zero, so it is 4 for ".bix"; a name of exactly four characters
    // is rejected, so ".bix" alone never matches.
    const std::size_t n = sizeof kExt - 1;
    if (name.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kExt[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> ImageFileNames(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
    if (ec) return names;
    // The step uses increment with an error code instead of ++, so a failing step ends the listing
    // quietly instead of throwing.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!EndsInBix(name)) continue;
        std::error_code statError;
        if (!it->is_regular_file(statError) || statError) continue;
        names.push_back(name);
    }
    // The sort is byte-wise, so "B.bix" (66) comes before "a.bix" (97).
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<TImageEntry> SearchCompatibleImages(const std::string& dir, std::uint8_t productType) {
    std::vector<TImageEntry> entries;
    LogInfo(&ProtocolLog, "Searching compatible flash images: ");
    for (const std::string& name : ImageFileNames(dir)) {
        const std::string fullPath = dir + name;
        // failed stays true unless both the load and the comparison finish, so every kind of
        // exception yields exactly one error line for the file.
        bool failed = true;
        std::string error;
        try {
            TFlashImage image(false, TString(fullPath.c_str()));
            if (image.compatibility == productType) {
                entries.push_back({fullPath, std::string(image.description.c_str()) + " (" + name + ")"});
            }
            failed = false;
        } catch (const TError& e) {
            error = e.text;
        } catch (const char* text) {
            error = text ? text : "";
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unexpected failure";
        }
        if (failed) LogError(&ProtocolLog, "File %s: %s\n", name.c_str(), error.c_str());
    }
    const int count = static_cast<int>(entries.size());
    LogInfo(&ProtocolLog, "%d image%s found\n", count, count == 1 ? "" : "s");
    return entries;
}
