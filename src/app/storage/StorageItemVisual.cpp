/*
 * Picks a symbol name and a colour for a storage entry by running it through an ordered list of
 * tests. Special paths are tested first; then folders and files take separate branches, and each
 * looks its key up in a static table before falling back to a generic icon. The lookup compares
 * strings exactly and takes the first row that fits, so keys must already be lower-cased. The
 * colours of the size categories come from a separate switch that shares nothing with the tables.
 */
#include "app/storage/StorageItemVisual.h"

#include "core/base/DataFolder.h"
#include "core/base/UnicodeText.h"
#include "core/diskmap/DiskUsageScanner.h"

#include <algorithm>

namespace caldrix {

namespace {

// The result points into rows, so rows must outlive it; both callers pass function-local statics,
// which do.
const StorageItemVisual::Row *rowNaming(const std::vector<StorageItemVisual::Row> &rows, const std::string &name) {
    for (const StorageItemVisual::Row &row : rows)
        if (std::find(row.names.begin(), row.names.end(), name) != row.names.end())
            return &row;
    return nullptr;
}

// Compares paths as text, so both sides need the same form. When the home folder is unknown, no
// entry counts as home.
bool isHome(const std::string &path) {
    std::optional<std::string> home = homeFolder();
    if (!home)
        return false;
    // Stops at one character, so a home of "/" is not emptied; "/home/me//" becomes "/home/me".
    while (home->size() > 1 && home->back() == '/')
        home->pop_back();
    return DiskUsageScanner::displayPath(path) == *home;
}

} // namespace

const std::vector<StorageItemVisual::Row> &StorageItemVisual::folderRows() {
    // Built on the first call and kept for the life of the program, which is what lets resolve
    // hold pointers to rows.
    static const std::vector<Row> rows = {
        {{"users", "usuarios", "uživatelé"}, "person.2.fill", Palette::indigo},
        {{"applications", "applications (parallels)", "program files", "program files (x86)"},
         "square.grid.2x2.fill",
         Palette::blue},
        {{"downloads", "stažené soubory"}, "arrow.down.circle.fill", Palette::orange},
        {{"documents", "dokumenty"}, "doc.text.fill", Palette::blue},
        {{"desktop", "plocha"}, "desktopcomputer", Palette::indigo},
        {{"pictures", "photos", "fotky", "obrázky"}, "photo.on.rectangle.angled", Palette::pink},
        {{"movies", "videos", "videa"}, "film.fill", Palette::pink},
        {{"music", "hudba"}, "music.note", Palette::pink},
        {{"library"}, "books.vertical.fill", Palette::mint},
        {{"system", "windows", "usr"}, "gearshape.2.fill", Palette::mint},
        {{"private"}, "lock.fill", Palette::mint},
        {{"shared", "public"}, "folder.fill.badge.person.crop", Palette::blue},
        {{"caches", "cache", ".cache", ".npm", ".gradle", "appdata"}, "archivebox.fill", Palette::indigo},
        {{"node_modules", "pods", "vendor", ".venv", "venv"}, "shippingbox.fill", Palette::orange},
        {{".git", "worktrees"}, "arrow.triangle.branch", Palette::mint},
        {{"build", "dist", "deriveddata", ".build", ".next"}, "hammer.fill", Palette::orange},
        {{".cursor", ".codex", ".claude", ".gemini", "conductor"}, "sparkles", Palette::orange},
        {{"developer", "projects", "cursor projects", "repositories", "repos"}, "curlybraces", Palette::indigo},
        {{".trash", "$recycle.bin"}, "trash.fill", Palette::gray},
    };
    return rows;
}

const std::vector<StorageItemVisual::Row> &StorageItemVisual::fileRows() {
    static const std::vector<Row> rows = {
        {{"png", "jpg", "jpeg", "heic", "gif", "webp", "svg"}, "photo.fill", Palette::pink},
        {{"mp4", "mov", "mkv", "avi"}, "film.fill", Palette::pink},
        {{"mp3", "wav", "m4a", "flac", "aiff"}, "music.note", Palette::pink},
        {{"zip", "gz", "tar", "rar", "7z"}, "archivebox.fill", Palette::orange},
        {{"dmg", "iso"}, "externaldrive.fill", Palette::mint},
        {{"pkg"}, "shippingbox.fill", Palette::orange},
        {{"swift", "js", "ts", "tsx", "jsx", "py", "rs", "go", "html", "css", "json"},
         "chevron.left.forwardslash.chevron.right",
         Palette::indigo},
        {{"pdf", "txt", "md", "rtf", "doc", "docx", "pages"}, "doc.text.fill", Palette::blue},
    };
    return rows;
}

std::string StorageItemVisual::extension(const std::string &name) {
    std::size_t dot = name.rfind('.');
    // Taking the last dot means "a.tar.GZ" gives "gz", not "tar.gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return unicode::lowercased(std::string_view(name).substr(dot + 1));
}

StorageItemVisual StorageItemVisual::resolve(const DiskUsageEntry &entry, bool project) {
    if (entry.path == "/")
        return {"laptopcomputer", Palette::mint};
    if (entry.path.starts_with("__"))
        return {"square.stack.3d.up.fill", Palette::gray};
    // Comes before the folder table, so a home folder called "music" still gets the house.
    if (isHome(entry.path))
        return {"house.fill", Palette::indigo};
    if (entry.directory) {
        std::string name = unicode::lowercased(entry.name);
        // The table wins over the project flag: a project's folder named "build" gets the hammer,
        // not the sparkles.
        if (const Row *row = rowNaming(folderRows(), name))
            return {row->symbol, row->color};
        // name is already lower-cased, so "Tool.APP" matches as well.
        if (name.ends_with(".app"))
            return {"square.grid.2x2.fill", Palette::blue};
        if (name.ends_with(".photoslibrary"))
            return {"photo.on.rectangle.angled", Palette::pink};
        if (project)
            return {"sparkles", Palette::orange};
        return {"folder.fill", Palette::indigo};
    }
    // A file without an extension looks up an empty name, which no row lists, and ends at the
    // generic document.
    if (const Row *row = rowNaming(fileRows(), extension(entry.name)))
        return {row->symbol, row->color};
    return {"doc.fill", Palette::gray};
}

AdaptiveColor storageBucketColor(StorageBucket bucket) {
    switch (bucket) {
    case StorageBucket::dependencies:
        return Palette::orange;
    case StorageBucket::caches:
        return Palette::indigo;
    case StorageBucket::git:
        return Palette::mint;
    case StorageBucket::files:
        return Palette::gray;
    }
    // Reached only by a value outside the four cases. Without a default label, compilers can warn
    // when a new enumerator is not handled.
    return Palette::gray;
}

} // namespace caldrix
