#include "tools/packer/pack.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "app/window/layout.h"
#include "payload/payload.h"
#include "profile/maker_profile.h"
#include "skin/skin_image.h"
#include "tools/packer/artwork.h"
#include "tools/packer/maker_texts.h"
#include "tools/packer/pack_failure.h"
#include "payload/settings_record.h"
#include "tools/packer/payload_names.h"
#include "tools/packer/pe_image.h"
#include "tools/packer/profile_ini.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Resource types as wide ids (the plain names are ANSI in this build).
const LPCWSTR kBitmapType = MAKEINTRESOURCEW(2);
const LPCWSTR kIconType = MAKEINTRESOURCEW(3);
const LPCWSTR kStringType = MAKEINTRESOURCEW(6);
const LPCWSTR kGroupIconType = MAKEINTRESOURCEW(14);
const LPCWSTR kVersionType = MAKEINTRESOURCEW(16);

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

Bytes ReadFileBytes(const std::wstring& path)
{
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid())
        Fail(path, L"cannot be read: " + SystemReason(GetLastError()));
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF)
        Fail(path, L"is too large to carry");
    Bytes bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        Fail(path, L"cannot be read: " + SystemReason(GetLastError()));
    return bytes;
}

void WriteFileBytes(const std::wstring& path, const Bytes& bytes)
{
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (!file.valid() || !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.get()))
        Fail(path, L"cannot be written: " + SystemReason(GetLastError()));
}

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

Bytes ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const unsigned char* data = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    if (!data)
        return Bytes();
    return Bytes(data, data + SizeofResource(module, found));
}

// A string table block: 16 counted UTF-16 strings.
Bytes StringTableBlock(const MakerTexts& texts)
{
    Bytes out;
    for (int i = 0; i < 16; ++i) {
        const std::wstring text = i < kProfileTextCount ? texts.text[i] : std::wstring();
        out.push_back(static_cast<unsigned char>(text.size()));
        out.push_back(static_cast<unsigned char>(text.size() >> 8));
        for (wchar_t c : text) {
            out.push_back(static_cast<unsigned char>(c));
            out.push_back(static_cast<unsigned char>(c >> 8));
        }
    }
    return out;
}

struct CarriedFile {
    std::wstring fileName;
    std::wstring resourceName;
    Bytes data;
};

std::vector<CarriedFile> ReadCarriedFiles(const std::wstring& folder, const std::wstring& componentKey,
                                          const std::wstring& profileItem)
{
    bool isFolder = false;
    if (!Exists(folder, &isFolder) || !isFolder)
        Fail(folder, L"the folder of files to carry is missing");
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                Fail(folder + L"\\" + name, L"is a folder; the installer carries files only, so put them in files/ itself");
            names.push_back(name);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    // The order of the resources follows the names, whatever order the file
    // system lists them in.
    std::sort(names.begin(), names.end());
    if (names.empty())
        Fail(folder, L"holds no file to carry");
    std::vector<CarriedFile> files;
    std::map<std::wstring, std::wstring> byResource;
    bool keyUsed = false;
    for (const std::wstring& name : names) {
        const std::wstring path = folder + L"\\" + name;
        std::wstring why;
        std::wstring resource = ResourceNameFor(name, &why);
        if (resource.empty())
            Fail(path, why);
        // The resource loader compares names without regard to case.
        std::wstring upper = resource;
        CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
        auto other = byResource.find(upper);
        if (other != byResource.end())
            Fail(path, L"gets the same resource name as " + other->second);
        byResource[upper] = name;
        Bytes data = ReadFileBytes(path);
        if (data.empty())
            Fail(path, L"is empty; an empty file cannot be carried");
        std::wstring installed = InstalledFileName(resource);
        PresetKind kind;
        if (FindPresetKind(installed.c_str(), &kind) && !IsWholePresetData(kind, static_cast<unsigned long>(data.size())))
            Fail(path, L"is a preset file of " + std::to_wstring(data.size()) +
                           L" bytes, which is not a whole number of its preset blocks");
        keyUsed = keyUsed || installed.find(componentKey) != std::wstring::npos;
        files.push_back({name, resource, std::move(data)});
    }
    if (!keyUsed)
        Fail(profileItem, L"[installer] component_key \"" + componentKey +
                              L"\" is in no carried file's name, so the component's check box would change nothing");
    return files;
}

struct ArtSlot {
    const wchar_t* file;
    int id;
};
const ArtSlot kArtSlots[] = {
    {L"background.bmp", kBackgroundBitmapId}, {L"install.bmp", kInstallBitmapId}, {L"cancel.bmp", kCancelBitmapId},
    {L"finish.bmp", kFinishBitmapId},         {L"checkbox.bmp", kCheckBoxBitmapId},
};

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
    case kCancelBitmapId:
    case kFinishBitmapId: {
        const ButtonRoom rooms = RoomsOf(windowWidth, windowHeight);
        const int room = id == kInstallBitmapId ? rooms.begin : id == kCancelBitmapId ? rooms.exit : rooms.finish;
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

// art/2x/: pictures at exactly twice the size of those the installer draws
// (the maker's own from art/, or the stub's), which it draws from at 200 %
// and above, stored as bitmap n + DoubleSizeBitmapOffset.
void AddDoubleSizeArt(const std::wstring& art, HMODULE stub, const std::map<int, Picture>& pictures,
                      std::vector<Resource>* resources)
{
    const std::wstring folder = art + L"\\2x";
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        Fail(folder, L"is a file; art\\2x must be a folder of pictures at twice the size");
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    std::vector<std::wstring> names;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (lstrcmpW(entry.cFileName, L".") && lstrcmpW(entry.cFileName, L".."))
                names.push_back(entry.cFileName);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    for (const std::wstring& name : names) {
        const std::wstring path = folder + L"\\" + name;
        const ArtSlot* slot = std::find_if(std::begin(kArtSlots), std::end(kArtSlots),
                                           [&](const ArtSlot& s) { return lstrcmpiW(name.c_str(), s.file) == 0; });
        if (slot == std::end(kArtSlots))
            Fail(path, L"is not a picture the installer draws at twice the size (background.bmp, install.bmp, "
                       L"cancel.bmp, finish.bmp, checkbox.bmp)");
        const auto own = pictures.find(slot->id);
        const Picture normal = own != pictures.end()
                                   ? own->second
                                   : ReadBitmapResource(ResourceBytes(stub, kBitmapType, MAKEINTRESOURCEW(slot->id)),
                                                        L"the stub's " + std::wstring(slot->file));
        const Picture twice = ReadBmp(ReadFileBytes(path), path);
        if (twice.width != 2 * normal.width || twice.height != 2 * normal.height)
            Fail(path, L"is " + std::to_wstring(twice.width) + L" x " + std::to_wstring(twice.height) +
                           L"; at twice the size of the " + std::to_wstring(normal.width) + L" x " +
                           std::to_wstring(normal.height) + L" picture it must be " +
                           std::to_wstring(2 * normal.width) + L" x " + std::to_wstring(2 * normal.height));
        resources->push_back({kBitmapType, L"", static_cast<WORD>(slot->id + DoubleSizeBitmapOffset), 0,
                              SmallestBitmapResource(twice)});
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

} // namespace

void PackInstaller(const std::wstring& stubPath, const std::wstring& makerPath, const std::wstring& outputPath,
                   const std::function<void(const std::wstring&)>& report)
{
    const std::wstring stub = FullPath(stubPath);
    const std::wstring maker = FullPath(makerPath);
    const std::wstring output = FullPath(outputPath);
    bool isFolder = false;
    if (!Exists(stub, &isFolder) || isFolder)
        Fail(stub, L"the stub installer is missing");
    if (!Exists(maker, &isFolder) || !isFolder)
        Fail(maker, L"the maker folder is missing");
    if (lstrcmpiW(stub.c_str(), output.c_str()) == 0)
        Fail(output, L"the output would overwrite the stub; name another file");

    // The stub: a 32-bit program with the installer's background.
    const Bytes stubBytes = ReadFileBytes(stub);
    {
        Bytes probe = stubBytes;
        std::wstring why;
        if (!ClearTimeStampsAndSetChecksum(&probe, &why))
            Fail(stub, why);
    }
    Module stubModule(stub);
    if (!stubModule.get())
        Fail(stub, L"cannot be opened as a program: " + SystemReason(GetLastError()));
    const Bytes stubBackground =
        ResourceBytes(stubModule.get(), kBitmapType, MAKEINTRESOURCEW(kBackgroundBitmapId));
    if (stubBackground.empty())
        Fail(stub, L"carries no installer background (bitmap 222); is it the installer?");

    // Pictures first: the background's size is the window's, which the texts must fit.
    const std::wstring art = maker + L"\\art";
    std::vector<Resource> resources;
    Picture background = ReadBitmapResource(stubBackground, stub + L" bitmap 222");
    int checkBoxHeight = 13;
    std::map<int, Picture> pictures;
    if (Exists(art, &isFolder) && isFolder) {
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((art + L"\\*").c_str(), &entry);
        std::vector<std::wstring> names;
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = entry.cFileName;
                if (name != L"." && name != L"..")
                    names.push_back(name);
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        std::sort(names.begin(), names.end());
        for (const std::wstring& name : names) {
            bool known = lstrcmpiW(name.c_str(), L"installer.ico") == 0 || lstrcmpiW(name.c_str(), L"2x") == 0;
            for (const ArtSlot& slot : kArtSlots)
                known = known || lstrcmpiW(name.c_str(), slot.file) == 0;
            if (!known)
                Fail(art + L"\\" + name, L"is not a replaceable picture (background.bmp, install.bmp, cancel.bmp, "
                                         L"finish.bmp, checkbox.bmp, installer.ico, and the folder 2x)");
        }
        for (const ArtSlot& slot : kArtSlots) {
            const std::wstring path = art + L"\\" + slot.file;
            if (!Exists(path))
                continue;
            pictures[slot.id] = ReadBmp(ReadFileBytes(path), path);
        }
        if (pictures.count(kBackgroundBitmapId))
            background = pictures[kBackgroundBitmapId];
        if (pictures.count(kCheckBoxBitmapId))
            checkBoxHeight = pictures[kCheckBoxBitmapId].height;
        for (const auto& [id, picture] : pictures) {
            const ArtSlot* slot = std::find_if(std::begin(kArtSlots), std::end(kArtSlots),
                                               [&](const ArtSlot& s) { return s.id == id; });
            CheckPictureSize(art + L"\\" + slot->file, picture, id, background.width, background.height,
                             checkBoxHeight);
        }
        // The stub's own background must still suit a replaced check box.
        if (!pictures.count(kBackgroundBitmapId) && pictures.count(kCheckBoxBitmapId))
            CheckPictureSize(stub + L" bitmap 222", background, kBackgroundBitmapId, background.width,
                             background.height, checkBoxHeight);
        for (const auto& [id, picture] : pictures)
            resources.push_back({kBitmapType, L"", static_cast<WORD>(id), 0, SmallestBitmapResource(picture)});
        AddDoubleSizeArt(art, stubModule.get(), pictures, &resources);
        const std::wstring iconPath = art + L"\\installer.ico";
        if (Exists(iconPath)) {
            std::vector<IconImage> images = ReadIcon(ReadFileBytes(iconPath), iconPath);
            for (size_t i = 0; i < images.size(); ++i)
                resources.push_back({kIconType, L"", static_cast<WORD>(1 + i), 0, images[i].data});
            resources.push_back({kGroupIconType, kIconGroupName, 0, 0, IconGroupResource(images, 1)});
        }
    }

    const std::wstring profilePath = maker + L"\\profile.ini";
    if (!Exists(profilePath))
        Fail(profilePath, L"the maker's profile is missing");
    const IniFile ini = ParseIni(ReadFileBytes(profilePath), profilePath, ProfileKeys());
    const MakerTexts texts = CheckMakerTexts(ini, profilePath, background.width);

    const std::vector<CarriedFile> files =
        ReadCarriedFiles(maker + L"\\files", texts.text[static_cast<int>(ProfileText::ComponentKey)], profilePath);

    resources.push_back({kStringType, L"", static_cast<WORD>(kProfileStringBase / 16 + 1), 0, StringTableBlock(texts)});
    resources.push_back({kVersionType, L"", 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), VersionResource(texts.version)});
    for (const CarriedFile& file : files)
        resources.push_back({MAKEINTRESOURCEW(kPayloadResourceType), file.resourceName, 0, 0, file.data});

    // The stub's own resources that stay: all but those the packed installer
    // fills. Everything is written afresh into an emptied copy, so that no
    // resource of the stub's survives in a place the maker fills.
    std::set<std::wstring> filled = {KeyOf(MAKEINTRESOURCEW(kPayloadResourceType)), KeyOf(kVersionType)};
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
    // A replaced picture keeps the language of the stub's.
    for (Resource& r : resources)
        for (const ExistingResource& e : all)
            if (e.type == KeyOf(r.type) && e.name == KeyOf(NameOf(r)) && r.type != kStringType)
                r.language = e.language;

    // Written beside the output and put in place only when whole.
    TemporaryOutput temporary(output + L".packing");
    WriteFileBytes(temporary.path(), stubBytes);
    HANDLE update = BeginUpdateResourceW(temporary.path().c_str(), TRUE);
    if (!update)
        Fail(temporary.path(), L"cannot be opened to write resources: " + SystemReason(GetLastError()));
    bool ok = true;
    for (auto& [e, data] : kept)
        ok = ok && UpdateResourceW(update, FromKey(e.type), FromKey(e.name), e.language, data.data(),
                                   static_cast<DWORD>(data.size()));
    for (const Resource& r : resources)
        ok = ok && UpdateResourceW(update, r.type, NameOf(r), r.language, const_cast<unsigned char*>(r.data.data()),
                                   static_cast<DWORD>(r.data.size()));
    const DWORD updateError = ok ? 0 : GetLastError();
    if (!EndUpdateResourceW(update, !ok) || !ok)
        Fail(temporary.path(), L"resources could not be written: " + SystemReason(ok ? GetLastError() : updateError));

    Bytes packed = ReadFileBytes(temporary.path());
    std::wstring why;
    if (!ClearTimeStampsAndSetChecksum(&packed, &why))
        Fail(temporary.path(), why);
    WriteFileBytes(temporary.path(), packed);
    if (!MoveFileExW(temporary.path().c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(output, L"cannot be replaced: " + SystemReason(GetLastError()));
    temporary.Keep();
    for (const CarriedFile& file : files)
        report(L"carried " + file.fileName + L" (" + std::to_wstring(file.data.size()) + L" bytes) as " +
               file.resourceName);
}
