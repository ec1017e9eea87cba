#include "tools/packer/pack.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/packed_pictures.h"
#include "app/window/layout.h"
#include "compression/crc32.h"
#include "compression/lzma_pack.h"
#include "machine/pe_machine.h"
#include "payload/packed_payload.h"
#include "payload/payload.h"
#include "payload/settings_record.h"
#include "profile/maker_profile.h"
#include "skin/skin_image.h"
#include "tools/packer/artwork.h"
#include "tools/packer/carried_builds.h"
#include "tools/packer/carried_payload.h"
#include "tools/packer/maker_texts.h"
#include "tools/packer/pack_failure.h"
#include "tools/packer/payload_names.h"
#include "tools/packer/pe_image.h"
#include "tools/packer/profile_ini.h"
#include "translations/language_choice.h"
#include "translations/packed_texts.h"
#include "translations/program_text_ids.h"
#include "translations/string_table.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Resource types as wide ids (the plain names are ANSI in this build).
const LPCWSTR kBitmapType = MAKEINTRESOURCEW(2);
const LPCWSTR kIconType = MAKEINTRESOURCEW(3);
const LPCWSTR kStringType = MAKEINTRESOURCEW(6);
const LPCWSTR kGroupIconType = MAKEINTRESOURCEW(14);
const LPCWSTR kVersionType = MAKEINTRESOURCEW(16);
const LPCWSTR kDataType = MAKEINTRESOURCEW(10);

std::wstring SystemReason(DWORD error)
{
    wchar_t text[512] = L"";
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  512, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ' ||
                          text[length - 1] == L'.'))
        text[--length] = L'\0';
    return length ? std::wstring(text) + L" (system error " + std::to_wstring(error) + L")"
                  : L"system error " + std::to_wstring(error);
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (h_ != INVALID_HANDLE_VALUE && h_)
            CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_; }

private:
    HANDLE h_;
};

bool Exists(const std::wstring& path, bool* isFolder = nullptr)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (isFolder)
        *isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

// The whole file, when it is at most `limit` bytes (what it can sensibly be:
// a picture, a profile, a stub).
Bytes ReadFileBytes(const std::wstring& path, unsigned long long limit)
{
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid())
        Fail(path, L"cannot be read: " + SystemReason(GetLastError()));
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
        Fail(path, L"cannot be read: " + SystemReason(GetLastError()));
    if (static_cast<unsigned long long>(size.QuadPart) > limit)
        Fail(path, L"is " + std::to_wstring(size.QuadPart) + L" bytes, more than such a file can be here (" +
                       std::to_wstring(limit) + L")");
    Bytes bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        Fail(path, L"cannot be read: " + SystemReason(GetLastError()));
    return bytes;
}

constexpr unsigned long long kPictureLimit = 64ull << 20; // a 4096 x 4096 picture at 24 bits is 48 MiB
constexpr unsigned long long kProfileLimit = 1ull << 20;
constexpr unsigned long long kStubLimit = 0x7FFFFFFF;

// A file's bytes as a view of the file itself, read-only or writable: no copy
// of them in the packer's own memory.
class MappedFile {
public:
    MappedFile(const std::wstring& path, bool writable)
        : file_(CreateFileW(path.c_str(), writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                            writable ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)),
          mapping_(nullptr)
    {
        LARGE_INTEGER size = {};
        if (!file_.valid() || !GetFileSizeEx(file_.get(), &size) || size.QuadPart == 0 || size.QuadPart > 0x7FFFFFFF)
            return;
        size_ = static_cast<size_t>(size.QuadPart);
        mapping_ = CreateFileMappingW(file_.get(), nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr);
        if (mapping_)
            view_ = static_cast<unsigned char*>(
                MapViewOfFile(mapping_, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0));
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile()
    {
        if (view_)
            UnmapViewOfFile(view_);
        if (mapping_)
            CloseHandle(mapping_);
    }
    unsigned char* data() const { return view_; }
    size_t size() const { return size_; }
    // Puts the written bytes on the disk.
    bool Flush() const { return FlushViewOfFile(view_, 0) && FlushFileBuffers(file_.get()); }

private:
    Handle file_;
    HANDLE mapping_;
    unsigned char* view_ = nullptr;
    size_t size_ = 0;
};

// A resource to write: type and name as ids or texts.
struct Resource {
    const wchar_t* type; // an id made with MAKEINTRESOURCEW, or a text
    std::wstring name;   // empty: use `id`
    WORD id;
    WORD language;
    Bytes data;
};

LPCWSTR NameOf(const Resource& r) { return r.name.empty() ? MAKEINTRESOURCEW(r.id) : r.name.c_str(); }

// The stub's resources that the packed installer replaces, by type, name
// and language, so that each is removed before its replacement is added.
struct ExistingResource {
    std::wstring type; // "#n" for ids
    std::wstring name;
    WORD language;
};

std::wstring KeyOf(LPCWSTR text)
{
    return IS_INTRESOURCE(text) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(text)) : std::wstring(text);
}

LPCWSTR FromKey(const std::wstring& key)
{
    return key[0] == L'#' ? MAKEINTRESOURCEW(std::stoi(key.substr(1))) : key.c_str();
}

class Module {
public:
    explicit Module(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module()
    {
        if (module_)
            FreeLibrary(module_);
    }
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

struct Enumeration {
    std::vector<ExistingResource>* found;
    std::wstring type;
    std::wstring name;
};

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context)
{
    auto* e = reinterpret_cast<Enumeration*>(context);
    e->found->push_back({e->type, e->name, language});
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context)
{
    auto* e = reinterpret_cast<Enumeration*>(context);
    Enumeration inner = {e->found, KeyOf(type), KeyOf(name)};
    EnumResourceLanguagesW(module, type, name, OnLanguage, reinterpret_cast<LONG_PTR>(&inner));
    return TRUE;
}

void AddResourcesOfType(HMODULE module, LPCWSTR type, std::vector<ExistingResource>* found)
{
    Enumeration e = {found, KeyOf(type), L""};
    EnumResourceNamesW(module, type, OnName, reinterpret_cast<LONG_PTR>(&e));
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR list)
{
    AddResourcesOfType(module, type, reinterpret_cast<std::vector<ExistingResource>*>(list));
    return TRUE;
}

// A string table block: 16 counted UTF-16 strings, the maker's texts and,
// at kProfileLanguageSlot, the language they are written in.
Bytes StringTableBlock(const std::array<std::wstring, kProfileTextCount>& texts, const std::wstring& language)
{
    Bytes out;
    for (int i = 0; i < 16; ++i) {
        // The language is read as a terminated text, as the installer's own
        // table names its language.
        const std::wstring text = i < kProfileTextCount ? texts[i]
                                  : i == static_cast<int>(kProfileLanguageSlot) ? language + L'\0'
                                                                                 : std::wstring();
        out.push_back(static_cast<unsigned char>(text.size()));
        out.push_back(static_cast<unsigned char>(text.size() >> 8));
        for (wchar_t c : text) {
            out.push_back(static_cast<unsigned char>(c));
            out.push_back(static_cast<unsigned char>(c >> 8));
        }
    }
    return out;
}

// A file to carry: its name, the resource name it travels under, where it
// is, how large, and the machine it is carried for. Its bytes are read only
// when the installer is written.
struct CarriedFile {
    std::wstring fileName;
    std::wstring resourceName;
    std::wstring path;
    unsigned long long size;
    WORD machine; // 0 for every machine
};

// What the installer can carry in all: it maps its whole program file into
// its 32-bit address space, and so does the writing of resources here.
constexpr unsigned long long kCarriedLimit = 256ull << 20;


// The files to carry (files/ and its machines' folders, carried_builds.h),
// each checked on its own and against the others. `listed` tells whether the
// folder could be listed at all; `buildSummary` gets the closing lines about
// builds.
std::vector<CarriedFile> ReadCarriedFiles(const std::wstring& folder, Problems* problems, bool* listed,
                                          std::vector<std::wstring>* buildSummary)
{
    *listed = false;
    bool isFolder = false;
    if (!Exists(folder, &isFolder) || !isFolder) {
        problems->Add(folder, L"the folder of files to carry is missing; make it and put the plug-in (.8bf) and the "
                              L"files to install there");
        return {};
    }
    // The order of the resources follows the names, whatever order the file
    // system lists them in.
    const std::vector<CarriedSource> sources = ListCarriedSources(folder, problems);
    *listed = true;
    if (sources.empty()) {
        problems->Add(folder, L"holds no file to carry; put the plug-in (.8bf) and the files to install there");
        return {};
    }
    std::vector<WORD> machines;
    for (const CarriedSource& source : sources)
        machines.push_back(CarriedMachine(source, ProgramFileMachine(source.path.c_str()), problems));
    const std::vector<bool> twice = CheckOneBuildPerMachine(sources, machines, problems);

    std::vector<CarriedFile> files;
    std::vector<std::pair<std::wstring, size_t>> byResource; // upper-case name, index into sources
    unsigned long long total = 0;
    for (size_t k = 0; k < sources.size(); ++k) {
        const std::wstring& path = sources[k].path;
        const unsigned long long size = sources[k].size;
        total += size;
        std::wstring why;
        const std::wstring resource = ResourceNameFor(sources[k].name, &why);
        if (resource.empty()) {
            problems->Add(path, why + L"; rename the file");
            continue;
        }
        if (twice[k])
            continue;
        // The resource loader compares names without regard to case; files
        // installed together must not share one.
        std::wstring upper = resource;
        CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
        auto other = std::find_if(byResource.begin(), byResource.end(), [&](const auto& seen) {
            return seen.first == upper && InstalledTogether(machines[seen.second], machines[k]);
        });
        if (other != byResource.end()) {
            problems->Add(path, L"gets the same resource name as " + sources[other->second].shownAs +
                                    L"; rename one of them");
            continue;
        }
        byResource.push_back({upper, k});
        if (size == 0) {
            problems->Add(path, L"is empty; an empty file cannot be carried");
            continue;
        }
        const std::wstring installed = InstalledFileName(resource);
        PresetKind kind;
        if (FindPresetKind(installed.c_str(), &kind) &&
            (size > 0xFFFFFFFFull || !IsWholePresetData(kind, static_cast<unsigned long>(size)))) {
            problems->Add(path, L"is a preset file of " + std::to_wstring(size) +
                                    L" bytes, which is not a whole number of its preset blocks; carry the whole file "
                                    L"as the editor saved it");
            continue;
        }
        files.push_back({sources[k].name, resource, path, size, machines[k]});
    }
    if (total > kCarriedLimit)
        problems->Add(folder, L"the files to carry add up to " + std::to_wstring(total) +
                                  L" bytes; an installer carries at most " + std::to_wstring(kCarriedLimit) +
                                  L" bytes (" + std::to_wstring(kCarriedLimit >> 20) + L" MiB) in all");
    *buildSummary = BuildSummary(sources, machines);
    return files;
}

struct ArtSlot {
    const wchar_t* name; // without the extension: .bmp or .png
    int id;
};
const ArtSlot kArtSlots[] = {
    {L"background", kBackgroundBitmapId}, {L"install", kInstallBitmapId}, {L"cancel", kCancelBitmapId},
    {L"finish", kFinishBitmapId},         {L"remove", kRemoveBitmapId},   {L"checkbox", kCheckBoxBitmapId},
};
const wchar_t kIconFile[] = L"installer.ico";
const wchar_t kReplaceablePictures[] =
    L"background, install, cancel, finish, remove and checkbox (each .bmp or .png), installer.ico";
// Pictures at exactly twice the size, drawn from at 200 % and above.
const wchar_t kDoubleSizeFolder[] = L"2x";

// The slot a picture's file name gives (background.bmp, install.png, ...), or null.
const ArtSlot* FindArtSlot(const std::wstring& name)
{
    for (const ArtSlot& s : kArtSlots)
        for (const wchar_t* extension : {L".bmp", L".png"})
            if (lstrcmpiW(name.c_str(), (std::wstring(s.name) + extension).c_str()) == 0)
                return &s;
    return nullptr;
}

// Largest window the installer may have: it must fit a 1024 x 768 screen.
constexpr int MaxWindowWidth = 1024;
constexpr int MaxWindowHeight = 768;
// The installer's layout for a window of this size: where its buttons stand
// on the bottom row (a pressed button is drawn one pixel right and down), and
// how far above the bottom the prompt stands.
struct ButtonRoom {
    int rowHeight, exit, begin, finish, promptAboveBottom;
};
ButtonRoom RoomsOf(int W, int H)
{
    const InstallerLayout l = ComputeLayout(W, H);
    return {H - l.beginButton.y, W - l.exitButton.x, l.exitButton.x - l.beginButton.x, W - l.finishButton.x,
            H - l.selectionText.y};
}
// The check box's frames end before its caption starts.
constexpr int CheckBoxRoom = ComponentCaptionDx;
constexpr int CompletionLineHeight = 16;

void CheckPictureSize(const std::wstring& item, const Picture& p, int id, int windowWidth, int windowHeight,
                      int checkBoxHeight)
{
    auto size = [](int w, int h) { return std::to_wstring(w) + L" x " + std::to_wstring(h); };
    const std::wstring is = L"is " + size(p.width, p.height) + L"; ";
    switch (id) {
    case kBackgroundBitmapId: {
        // The window takes the background's size. Above the buttons the
        // completion lines need room, and the check box must end above the
        // prompt over the folder list; the texts' widths are checked against
        // this width too.
        const ButtonRoom room = RoomsOf(p.width, p.height);
        const int minHeight = std::max(CompletionTextY[2] + CompletionLineHeight + room.rowHeight,
                                       static_cast<int>(ComponentSelectorPosition.top) + checkBoxHeight +
                                           room.promptAboveBottom);
        const int minWidth = static_cast<int>(ComponentSelectorPosition.left) + CheckBoxRoom + 1;
        if (p.width < minWidth || p.height < minHeight || p.width > MaxWindowWidth || p.height > MaxWindowHeight)
            Fail(item, is + L"the window's background must be from " + size(minWidth, minHeight) + L" to " +
                           size(MaxWindowWidth, MaxWindowHeight) + L" pixels");
        break;
    }
    case kInstallBitmapId:
    case kRemoveBitmapId:
    case kCancelBitmapId:
    case kFinishBitmapId: {
        const ButtonRoom rooms = RoomsOf(windowWidth, windowHeight);
        const int room = id == kInstallBitmapId || id == kRemoveBitmapId ? rooms.begin
                         : id == kCancelBitmapId                         ? rooms.exit
                                                                         : rooms.finish;
        if (p.width + 1 > room || p.height + 1 > rooms.rowHeight)
            Fail(item, is + L"a button may be at most " + size(room - 1, rooms.rowHeight - 1) +
                           L" pixels, so that it and its pressed look fit its place on the bottom row");
        break;
    }
    case kCheckBoxBitmapId:
        if (p.width != 4 * p.height || p.height > CheckBoxRoom)
            Fail(item, is + L"the check box strip holds four square frames side by side (empty, empty pressed, "
                            L"ticked, ticked pressed), each at most " +
                           std::to_wstring(CheckBoxRoom) + L" pixels high: width = 4 x height");
        break;
    default:
        break;
    }
}

// Removes the temporary output unless told that it was put in place.
class TemporaryOutput {
public:
    explicit TemporaryOutput(std::wstring path) : path_(std::move(path)) { DeleteFileW(path_.c_str()); }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    ~TemporaryOutput()
    {
        if (!kept_)
            DeleteFileW(path_.c_str());
    }
    const std::wstring& path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::wstring path_;
    bool kept_ = false;
};

// A resource update of a file, discarded unless committed: whatever stops
// the writing half-way leaves the file free to be removed.
class ResourceUpdate {
public:
    explicit ResourceUpdate(const std::wstring& path) : update_(BeginUpdateResourceW(path.c_str(), TRUE)) {}
    ResourceUpdate(const ResourceUpdate&) = delete;
    ResourceUpdate& operator=(const ResourceUpdate&) = delete;
    ~ResourceUpdate()
    {
        if (update_)
            EndUpdateResourceW(update_, TRUE);
    }
    HANDLE get() const { return update_; }
    bool Commit()
    {
        HANDLE update = update_;
        update_ = nullptr;
        return EndUpdateResourceW(update, FALSE) != 0;
    }

private:
    HANDLE update_;
};

// The written program made final in place: large resources moved to a page
// boundary (see AlignLargeResources), time stamps cleared and the checksum
// set, all through views of the file, so that no copy of it is held.
void FinishProgramFile(const std::wstring& path)
{
    uint32_t at = 0, padding = 0;
    size_t size = 0;
    {
        MappedFile program(path, false);
        if (!program.data())
            Fail(path, L"cannot be opened to finish it: " + SystemReason(GetLastError()));
        size = program.size();
        padding = ResourcePadding(program.data(), size, &at);
    }
    if (padding) {
        Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size + padding);
        if (!file.valid() || !SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()))
            Fail(path, L"cannot be written: " + SystemReason(GetLastError()));
    }
    MappedFile program(path, true);
    if (!program.data())
        Fail(path, L"cannot be opened to finish it: " + SystemReason(GetLastError()));
    if (padding)
        InsertResourcePadding(program.data(), size, at, padding);
    std::wstring why;
    if (!ClearTimeStampsAndSetChecksum(program.data(), program.size(), &why))
        Fail(path, why);
    if (!program.Flush())
        Fail(path, L"cannot be written: " + SystemReason(GetLastError()));
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH * 4];
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 4)
        Fail(path, L"is not a usable path");
    std::wstring result(full, length);
    while (result.size() > 3 && (result.back() == L'\\' || result.back() == L'/'))
        result.pop_back();
    return result;
}

// One of the stub's own texts in one of its languages, without the
// terminating zero the installer's texts carry.
std::wstring StubText(HMODULE stub, UINT id, LANGID language)
{
    const wchar_t* text = nullptr;
    int length = 0;
    if (!FindTableText(stub, id, language, &text, &length))
        return std::wstring();
    while (length > 0 && text[length - 1] == L'\0')
        --length;
    return std::wstring(text, length);
}

// The installer's own texts on the window in every language the stub
// speaks, English first.
std::vector<ProgramWindowTexts> StubWindowTexts(HMODULE stub, const TextLanguages& tables)
{
    std::vector<ProgramWindowTexts> all;
    for (int i = 0; i < tables.count; ++i) {
        const TextLanguage& table = tables.list[i];
        ProgramWindowTexts texts;
        texts.tag = table.tag;
        texts.font = FontForLanguage(stub, tables, table.tag, L"en");
        texts.noEditorPrompt = StubText(stub, IDS_PROMPT_NO_EDITOR, table.resourceLanguage);
        for (UINT id : {IDS_HELP_EXIT, IDS_HELP_BEGIN, IDS_HELP_FINISH})
            texts.statusTexts.push_back(StubText(stub, id, table.resourceLanguage));
        all.insert(table.resourceLanguage == kReferenceLanguage ? all.begin() : all.end(), texts);
    }
    return all;
}

// A folder's entries by name, whatever order the file system lists them in.
std::vector<std::wstring> FolderEntries(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The pictures a maker folder gives, read and each checked on its own.
struct MakerArt {
    std::map<int, Picture> pictures;
    std::map<int, std::wstring> paths;
    std::map<int, bool> refused; // given but could not be read
    std::vector<IconImage> icon;
    bool iconGiven = false;
};

MakerArt ReadMakerArt(const std::wstring& art, Problems* problems)
{
    MakerArt result;
    bool isFolder = false;
    if (!Exists(art, &isFolder) || !isFolder)
        return result;
    for (const std::wstring& name : FolderEntries(art)) {
        const std::wstring path = art + L"\\" + name;
        if (lstrcmpiW(name.c_str(), kIconFile) == 0) {
            result.iconGiven = true;
            problems->Collect([&] { result.icon = ReadIcon(ReadFileBytes(path, kPictureLimit), path); });
            continue;
        }
        if (lstrcmpiW(name.c_str(), kDoubleSizeFolder) == 0) {
            // Read on its own once the pictures it doubles are known.
            bool isFolder = false;
            if (Exists(path, &isFolder) && !isFolder)
                problems->Add(path, L"is a file; art\\2x must be a folder of pictures at twice the size");
            continue;
        }
        const ArtSlot* slot = FindArtSlot(name);
        if (!slot) {
            problems->Add(path, std::wstring(L"is not a replaceable picture (") + kReplaceablePictures +
                                    L", and the folder 2x); rename or remove it");
            continue;
        }
        if (result.paths.count(slot->id)) {
            problems->Add(path, L"gives the same picture as " + result.paths[slot->id] + L"; keep one of them");
            continue;
        }
        result.paths[slot->id] = path;
        Picture picture;
        if (problems->Collect([&] { picture = ReadPicture(ReadFileBytes(path, kPictureLimit), path); }))
            result.pictures[slot->id] = std::move(picture);
        else
            result.refused[slot->id] = true;
    }
    return result;
}

// art/2x/: the pictures at exactly twice the size of those the installer
// draws at 100 % (the maker's own from art/, or the stub's), by the number of
// the picture they double. Any other size would not line up with the places
// given at 100 %, so it is refused.
std::map<int, Picture> ReadDoubleSizeArt(const std::wstring& art, const MakerArt& normal, HMODULE stub,
                                         Problems* problems)
{
    std::map<int, Picture> result;
    const std::wstring folder = art + L"\\" + kDoubleSizeFolder;
    bool isFolder = false;
    if (!Exists(folder, &isFolder) || !isFolder)
        return result;
    std::map<int, std::wstring> paths;
    for (const std::wstring& name : FolderEntries(folder)) {
        const std::wstring path = folder + L"\\" + name;
        const ArtSlot* slot = FindArtSlot(name);
        if (!slot) {
            problems->Add(path, L"is not a picture the installer draws at twice the size (background, install, "
                                L"cancel, finish and checkbox, each .bmp or .png); rename or remove it");
            continue;
        }
        if (paths.count(slot->id)) {
            problems->Add(path, L"gives the same picture as " + paths[slot->id] + L"; keep one of them");
            continue;
        }
        paths[slot->id] = path;
        // A picture of art/ that could not be read has its problem already;
        // there is no size to double.
        if (normal.refused.count(slot->id))
            continue;
        problems->Collect([&] {
            Picture twice = ReadPicture(ReadFileBytes(path, kPictureLimit), path);
            const auto own = normal.pictures.find(slot->id);
            const Picture once = own != normal.pictures.end()
                                     ? own->second
                                     : ReadBitmapResource(StubPicture(stub, slot->id),
                                                          L"the stub's picture " + std::to_wstring(slot->id));
            if (twice.width != 2 * once.width || twice.height != 2 * once.height)
                Fail(path, L"is " + std::to_wstring(twice.width) + L" x " + std::to_wstring(twice.height) +
                               L"; at twice the size of the " + std::to_wstring(once.width) + L" x " +
                               std::to_wstring(once.height) + L" picture it must be " +
                               std::to_wstring(2 * once.width) + L" x " + std::to_wstring(2 * once.height));
            result[slot->id] = std::move(twice);
        });
    }
    return result;
}

} // namespace

std::vector<PackFailure> PackInstaller(const std::wstring& stubPath, const std::wstring& makerPath,
                                       const std::wstring& outputPath,
                                       const std::function<void(const std::wstring&)>& report)
{
    Problems problems;
    problems.Collect([&] {
        const std::wstring stub = FullPath(stubPath);
        const std::wstring maker = FullPath(makerPath);
        const std::wstring output = FullPath(outputPath);
        bool isFolder = false;
        if (!Exists(stub, &isFolder) || isFolder)
            problems.Add(stub, L"the stub installer is missing (installer-stub.exe comes with the packer)");
        if (!Exists(maker, &isFolder) || !isFolder)
            problems.Add(maker, L"the maker folder is missing; packer new <folder> makes one to start from");
        if (!problems.empty())
            return;
        if (lstrcmpiW(stub.c_str(), output.c_str()) == 0)
            problems.Add(output, L"the output would overwrite the stub; name another file");

        // The stub: a 32-bit program with the installer's background and
        // its own texts that stand on the window with the maker's.
        const Bytes stubBytes = ReadFileBytes(stub, kStubLimit);
        std::wstring why;
        if (!IsProgramImage(stubBytes, &why))
            Fail(stub, why);
        Module stubModule(stub);
        if (!stubModule.get())
            Fail(stub, L"cannot be opened as a program: " + SystemReason(GetLastError()));
        // A packed installer serves as a stub too: its pictures may be packed.
        const Bytes stubBackground = StubPicture(stubModule.get(), kBackgroundBitmapId);
        if (stubBackground.empty())
            Fail(stub, L"carries no installer background (bitmap 222); is it the installer?");
        const Picture stubPicture = ReadBitmapResource(stubBackground, stub + L" bitmap 222");

        // Pictures first: the background's size is the window's, which the texts must fit.
        const MakerArt art = ReadMakerArt(maker + L"\\art", &problems);
        const Picture* background = &stubPicture;
        std::wstring backgroundName = stub + L" bitmap 222";
        if (art.paths.count(kBackgroundBitmapId)) {
            backgroundName = art.paths.at(kBackgroundBitmapId);
            background = art.pictures.count(kBackgroundBitmapId) ? &art.pictures.at(kBackgroundBitmapId) : nullptr;
        }
        const int checkBoxHeight =
            art.pictures.count(kCheckBoxBitmapId) ? art.pictures.at(kCheckBoxBitmapId).height : 13;
        // A background of a size the window cannot take is no window to
        // measure the texts against: they are checked on their own only.
        if (background && !problems.Collect([&] {
                CheckPictureSize(backgroundName, *background, kBackgroundBitmapId, background->width,
                                 background->height, checkBoxHeight);
            }))
            background = nullptr;
        for (const auto& [id, picture] : art.pictures) {
            if (id == kBackgroundBitmapId)
                continue;
            problems.Collect([&, id = id, &picture = picture] {
                CheckPictureSize(art.paths.at(id), picture, id, background ? background->width : 500,
                                 background ? background->height : 292, checkBoxHeight);
            });
        }
        const std::map<int, Picture> doubled = ReadDoubleSizeArt(maker + L"\\art", art, stubModule.get(), &problems);

        const std::wstring profilePath = maker + L"\\profile.ini";
        IniFile ini;
        bool haveProfile = false;
        if (!Exists(profilePath))
            problems.Add(profilePath, L"the maker's profile is missing; packer new <folder> writes one with every "
                                      L"key explained");
        else
            haveProfile = problems.Collect(
                [&] { ini = ParseIni(ReadFileBytes(profilePath, kProfileLimit), profilePath, ProfileKeys(), &problems); });
        MakerTexts texts;
        if (haveProfile) {
            TextLanguages tables;
            ListTextLanguages(stubModule.get(), IDS_LANGUAGE_TAG, &tables);
            WindowLook window;
            window.background = background;
            window.backgroundName = backgroundName;
            window.program = StubWindowTexts(stubModule.get(), tables);
            // The maker's default language, once read, decides which table a
            // section without one of its own falls back to for its faces.
            std::wstring makerDefault = L"en";
            if (const auto section = ini.find(L"installer"); section != ini.end())
                if (const auto language = section->second.find(L"language"); language != section->second.end()) {
                    LANGID id = 0;
                    const std::wstring tag = CanonicalLanguageTag(language->second.text, &id);
                    if (!tag.empty())
                        makerDefault = tag;
                }
            window.makerFont = [&](const std::wstring& tag) {
                return FontForLanguage(stubModule.get(), tables, tag.c_str(), makerDefault.c_str());
            };
            texts = CheckMakerTexts(ini, profilePath, window, &problems);
        }

        bool listed = false;
        std::vector<std::wstring> buildSummary;
        const std::vector<CarriedFile> files = ReadCarriedFiles(maker + L"\\files", &problems, &listed, &buildSummary);
        const int key = static_cast<int>(ProfileText::ComponentKey);
        if (haveProfile && texts.valid[key] && listed && !files.empty()) {
            const std::wstring& componentKey = texts.text[key];
            const bool keyUsed = std::any_of(files.begin(), files.end(), [&](const CarriedFile& f) {
                return InstalledFileName(f.resourceName).find(componentKey) != std::wstring::npos;
            });
            if (!keyUsed)
                problems.Add(profilePath, L"[installer] component_key \"" + componentKey +
                                              L"\" is in no carried file's name, so the component's check box would "
                                              L"change nothing; write a part of the plug-in's file name");
        }
        if (!problems.empty())
            return;

        std::vector<Resource> resources;
        for (const auto& [id, picture] : art.pictures)
            resources.push_back({kBitmapType, L"", static_cast<WORD>(id), 0, SmallestBitmapResource(picture)});
        for (const auto& [id, picture] : doubled)
            resources.push_back({kBitmapType, L"", static_cast<WORD>(id + DoubleSizeBitmapOffset), 0,
                                 SmallestBitmapResource(picture)});
        if (!art.icon.empty()) {
            for (size_t i = 0; i < art.icon.size(); ++i)
                resources.push_back({kIconType, L"", static_cast<WORD>(1 + i), 0, art.icon[i].data});
            resources.push_back({kGroupIconType, kIconGroupName, 0, 0, IconGroupResource(art.icon, 1)});
        }
        resources.push_back({kStringType, L"", static_cast<WORD>(kProfileStringBase / 16 + 1), 0,
                             StringTableBlock(texts.text, texts.defaultLanguage)});
        for (const LanguageSection& section : texts.sections)
            resources.push_back({kStringType, L"", static_cast<WORD>(kProfileStringBase / 16 + 1), section.language,
                                 StringTableBlock(section.text, section.tag)});
        resources.push_back(
            {kVersionType, L"", 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), VersionResource(texts.version)});
        resources.push_back({kDataType, L"", static_cast<WORD>(kProfileLookId), 0, LookResource(texts.look)});

        // The stub's own resources that stay: all but those the packed installer
        // fills. Everything is written afresh into an emptied copy, so that no
        // resource of the stub's survives in a place the maker fills.
        // Pictures, the stub's included, are all written anew below, packed
        // where that makes them smaller.
        std::set<std::wstring> filled = {KeyOf(MAKEINTRESOURCEW(kPayloadResourceType)), KeyOf(kVersionType),
                                         KeyOf(MAKEINTRESOURCEW(kPackedPayloadResourceType)), KeyOf(kBitmapType),
                                         KeyOf(MAKEINTRESOURCEW(kPackedPictureResourceType)),
                                         KeyOf(MAKEINTRESOURCEW(kPackedTextsResourceType))};
        std::set<std::pair<std::wstring, std::wstring>> filledNames;
        for (const Resource& r : resources) {
            filledNames.insert({KeyOf(r.type), KeyOf(NameOf(r))});
            if (r.type == kIconType) // the stub's icon images go with its icon group
                filled.insert(KeyOf(kIconType));
        }
        std::vector<std::pair<ExistingResource, Bytes>> kept;
        std::vector<ExistingResource> all;
        EnumResourceTypesW(stubModule.get(), OnType, reinterpret_cast<LONG_PTR>(&all));
        for (const ExistingResource& e : all) {
            if (filled.count(e.type) || filledNames.count({e.type, e.name}))
                continue;
            HRSRC found = FindResourceExW(stubModule.get(), FromKey(e.type), FromKey(e.name), e.language);
            HGLOBAL loaded = found ? LoadResource(stubModule.get(), found) : nullptr;
            const unsigned char* data = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
            if (!data)
                Fail(stub, L"resource " + e.type + L"/" + e.name + L" cannot be read");
            kept.push_back({e, Bytes(data, data + SizeofResource(stubModule.get(), found))});
        }
        // The string tables travel packed (translations/packed_texts.h): the
        // program's own in every language and the maker's language sections.
        // An installer reads one or two languages of them, and as UTF-16 they
        // would be much of its download. Two blocks stay plain, so that a
        // damaged resource can still be reported under the maker's name: the
        // English one with that message, and the maker's default section.
        // Ordered by language, then block: a language's texts next to each
        // other pack some 4 % smaller than each block's languages together.
        std::map<std::pair<WORD, unsigned>, Bytes> packedBlocks;
        auto addBlock = [&](WORD language, unsigned block, const unsigned char* bytes, size_t size) {
            packedBlocks.emplace(std::make_pair(language, block), Bytes(bytes, bytes + size));
        };
        const unsigned plainProgramBlock = IDS_TEXTS_DAMAGED / 16 + 1;
        const unsigned makerBlock = kProfileStringBase / 16 + 1;
        for (auto it = kept.begin(); it != kept.end();) {
            const ExistingResource& e = it->first;
            if (e.type != KeyOf(kStringType) || e.language == LANG_NEUTRAL || e.name[0] != L'#') {
                ++it;
                continue;
            }
            const unsigned block = static_cast<unsigned>(std::stoi(e.name.substr(1)));
            if (e.language == kReferenceLanguage && block == plainProgramBlock) {
                ++it;
                continue;
            }
            addBlock(e.language, block, it->second.data(), it->second.size());
            it = kept.erase(it);
        }
        for (auto it = resources.begin(); it != resources.end();) {
            if (it->type != kStringType || it->language == LANG_NEUTRAL) {
                ++it;
                continue;
            }
            addBlock(it->language, it->id, it->data.data(), it->data.size());
            it = resources.erase(it);
        }
        // A packed installer used as the stub brings its tables packed: the
        // program's are carried over, its maker's sections give way to these.
        if (PackedTextsDamaged(stubModule.get()))
            Fail(stub, L"its packed texts are damaged and cannot be carried over");
        struct CarryContext {
            decltype(addBlock)* add;
            unsigned makerBlock;
        } carry = {&addBlock, makerBlock};
        ForEachPackedBlock(
            stubModule.get(),
            [](LANGID language, UINT block, const BYTE* bytes, DWORD size, void* context) {
                const CarryContext& c = *static_cast<CarryContext*>(context);
                if (block != c.makerBlock)
                    (*c.add)(language, block, bytes, size);
                return false;
            },
            &carry);
        Bytes tables;
        for (const auto& [key, bytes] : packedBlocks) {
            for (unsigned v : {static_cast<unsigned>(key.first), key.second})
                tables.insert(tables.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
            for (int shift = 0; shift < 32; shift += 8)
                tables.push_back(static_cast<unsigned char>(bytes.size() >> shift));
            tables.insert(tables.end(), bytes.begin(), bytes.end());
        }
        if (!tables.empty()) {
            std::vector<uint8_t> packed;
            uint8_t properties[kLzmaPropertiesSize];
            if (tables.size() > kLargestPackedTexts || !PackWithLzma(tables.data(), tables.size(), &packed, properties))
                Fail(stub, L"the installer's own texts could not be packed (" + std::to_wstring(tables.size()) +
                               L" bytes)");
            Bytes resource(kPackedTextsHeaderSize, 0);
            const uint32_t values[] = {static_cast<uint32_t>(tables.size()), Crc32(0, tables.data(), tables.size())};
            for (int v = 0; v < 2; ++v)
                for (int shift = 0; shift < 32; shift += 8)
                    resource[v * 4 + shift / 8] = static_cast<unsigned char>(values[v] >> shift);
            resource[8] = static_cast<unsigned char>(PackMethod::Lzma);
            std::copy(properties, properties + kLzmaPropertiesSize, resource.begin() + 9);
            resource.insert(resource.end(), packed.begin(), packed.end());
            resources.push_back({MAKEINTRESOURCEW(kPackedTextsResourceType), L"", 1, 0, std::move(resource)});
        }

        // The stub's pictures that the maker does not replace, then every
        // picture in its packed form where that is smaller.
        for (const ExistingResource& e : all) {
            if (e.type != KeyOf(kBitmapType) && e.type != KeyOf(MAKEINTRESOURCEW(kPackedPictureResourceType)))
                continue;
            const int id = e.name[0] == L'#' ? std::stoi(e.name.substr(1)) : -1;
            if (id < 0)
                Fail(stub, L"picture " + e.name + L" cannot be carried over: pictures are numbered");
            bool listed = false;
            for (const Resource& r : resources)
                listed = listed || (r.type == kBitmapType && r.id == id);
            // A packed installer used as the stub may hold twice-size pictures
            // of pictures the maker replaces: they would not match.
            if (id >= DoubleSizeBitmapOffset && art.pictures.count(id - DoubleSizeBitmapOffset))
                listed = true;
            if (listed)
                continue;
            Bytes picture = StubPicture(stubModule.get(), id);
            if (picture.empty())
                Fail(stub, L"picture " + e.name + L" cannot be read");
            resources.push_back({kBitmapType, L"", static_cast<WORD>(id), e.language, std::move(picture)});
        }
        for (Resource& r : resources) {
            if (r.type != kBitmapType)
                continue;
            Bytes packedPicture = PackPicture(r.data);
            if (!packedPicture.empty()) {
                r.type = MAKEINTRESOURCEW(kPackedPictureResourceType);
                r.data = std::move(packedPicture);
            }
        }
        // A replaced picture keeps the language of the stub's.
        for (Resource& r : resources)
            for (const ExistingResource& e : all)
                if (e.type == KeyOf(r.type) && e.name == KeyOf(NameOf(r)) && r.type != kStringType)
                    r.language = e.language;

        std::vector<std::wstring> packSummary;
        // Written beside the output and put in place only when whole.
        TemporaryOutput temporary(output + L".packing");
        if (!CopyFileW(stub.c_str(), temporary.path().c_str(), FALSE) ||
            !SetFileAttributesW(temporary.path().c_str(), FILE_ATTRIBUTE_NORMAL))
            Fail(temporary.path(), L"cannot be written: " + SystemReason(GetLastError()));
        {
            ResourceUpdate update(temporary.path());
            if (!update.get())
                Fail(temporary.path(), L"cannot be opened to write resources: " + SystemReason(GetLastError()));
            auto put = [&](LPCWSTR type, LPCWSTR name, WORD language, const void* data, size_t size) {
                if (!UpdateResourceW(update.get(), type, name, language, const_cast<void*>(data),
                                     static_cast<DWORD>(size)))
                    Fail(temporary.path(), L"resources could not be written: " + SystemReason(GetLastError()));
            };
            for (auto& [e, data] : kept)
                put(FromKey(e.type), FromKey(e.name), e.language, data.data(), data.size());
            for (const Resource& r : resources)
                put(r.type, NameOf(r), r.language, r.data.data(), r.data.size());
            {
                // Straight from the files: packing copies only what it packs.
                std::vector<std::unique_ptr<MappedFile>> views;
                std::vector<CarriedInput> carried;
                for (const CarriedFile& file : files) {
                    views.push_back(std::make_unique<MappedFile>(file.path, false));
                    const MappedFile& bytes = *views.back();
                    if (!bytes.data())
                        Fail(file.path, L"cannot be read: " + SystemReason(GetLastError()));
                    if (bytes.size() != file.size)
                        Fail(file.path, L"changed while the installer was written; pack again");
                    carried.push_back({InstalledFileName(file.resourceName), bytes.data(), bytes.size(), file.machine});
                }
                const Bytes payload = PackCarriedFiles(carried, maker + L"\\files", &packSummary);
                put(MAKEINTRESOURCEW(kPackedPayloadResourceType), MAKEINTRESOURCEW(kPackedPayloadResourceId), 0,
                    payload.data(), payload.size());
            }
            if (!update.Commit())
                Fail(temporary.path(), L"resources could not be written: " + SystemReason(GetLastError()));
        }
        FinishProgramFile(temporary.path());
        if (!MoveFileExW(temporary.path().c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            Fail(output, L"cannot be replaced: " + SystemReason(GetLastError()));
        temporary.Keep();
        for (const std::wstring& line : packSummary)
            report(line);
        for (const std::wstring& line : buildSummary)
            report(line);
    });
    return problems.list();
}
