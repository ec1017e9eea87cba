#include "tools/packer/pack.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "app/window/layout.h"
#include "app/packed_pictures.h"
#include "payload/packed_payload.h"
#include "payload/payload.h"
#include "profile/maker_profile.h"
#include "tools/packer/artwork.h"
#include "tools/packer/carried_builds.h"
#include "tools/packer/carried_payload.h"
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
    WORD machine; // the machine it is carried for; 0 for every machine
};

// Stops at the first problem found by a check that looks at every file.
void FailOnFirst(const std::vector<PackFailure>& problems)
{
    if (!problems.empty())
        throw problems.front();
}

std::vector<CarriedFile> ReadCarriedFiles(const std::wstring& folder, const std::wstring& componentKey,
                                          const std::wstring& profileItem, std::vector<std::wstring>* buildSummary)
{
    bool isFolder = false;
    if (!Exists(folder, &isFolder) || !isFolder)
        Fail(folder, L"the folder of files to carry is missing");
    std::vector<PackFailure> problems;
    const std::vector<CarriedSource> sources = ListCarriedSources(folder, &problems);
    FailOnFirst(problems);
    if (sources.empty())
        Fail(folder, L"holds no file to carry");
    std::vector<CarriedFile> files;
    std::vector<WORD> machines;
    bool keyUsed = false;
    for (const CarriedSource& source : sources) {
        const std::wstring& path = source.path;
        std::wstring why;
        std::wstring resource = ResourceNameFor(source.name, &why);
        if (resource.empty())
            Fail(path, why);
        Bytes data = ReadFileBytes(path);
        if (data.empty())
            Fail(path, L"is empty; an empty file cannot be carried");
        const WORD machine = CarriedMachine(source, data, &problems);
        FailOnFirst(problems);
        std::wstring installed = InstalledFileName(resource);
        PresetKind kind;
        if (FindPresetKind(installed.c_str(), &kind) && !IsWholePresetData(kind, static_cast<unsigned long>(data.size())))
            Fail(path, L"is a preset file of " + std::to_wstring(data.size()) +
                           L" bytes, which is not a whole number of its preset blocks");
        keyUsed = keyUsed || installed.find(componentKey) != std::wstring::npos;
        machines.push_back(machine);
        files.push_back({source.name, resource, std::move(data), machine});
    }
    CheckOneBuildPerMachine(sources, machines, &problems);
    FailOnFirst(problems);
    // The resource loader compares names without regard to case; files
    // installed together must not share one.
    for (size_t i = 0; i < files.size(); ++i) {
        std::wstring upper = files[i].resourceName;
        CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
        for (size_t j = 0; j < i; ++j) {
            std::wstring other = files[j].resourceName;
            CharUpperBuffW(&other[0], static_cast<DWORD>(other.size()));
            const bool together = !machines[i] || !machines[j] || machines[i] == machines[j];
            if (together && upper == other)
                Fail(sources[i].path, L"gets the same resource name as " + sources[j].shownAs);
        }
    }
    if (!keyUsed)
        Fail(profileItem, L"[installer] component_key \"" + componentKey +
                              L"\" is in no carried file's name, so the component's check box would change nothing");
    *buildSummary = BuildSummary(sources, machines);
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
    const Bytes stubBackground = StubPicture(stubModule.get(), kBackgroundBitmapId);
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
            bool known = lstrcmpiW(name.c_str(), L"installer.ico") == 0;
            for (const ArtSlot& slot : kArtSlots)
                known = known || lstrcmpiW(name.c_str(), slot.file) == 0;
            if (!known)
                Fail(art + L"\\" + name, L"is not a replaceable picture (background.bmp, install.bmp, cancel.bmp, "
                                         L"finish.bmp, checkbox.bmp, installer.ico)");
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

    std::vector<std::wstring> buildSummary;
    const std::vector<CarriedFile> files = ReadCarriedFiles(
        maker + L"\\files", texts.text[static_cast<int>(ProfileText::ComponentKey)], profilePath, &buildSummary);

    resources.push_back({kStringType, L"", static_cast<WORD>(kProfileStringBase / 16 + 1), 0, StringTableBlock(texts)});
    resources.push_back({kVersionType, L"", 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), VersionResource(texts.version)});
    std::vector<std::wstring> packSummary;
    {
        std::vector<CarriedInput> carried;
        for (const CarriedFile& file : files)
            carried.push_back({InstalledFileName(file.resourceName), &file.data, file.machine});
        resources.push_back({MAKEINTRESOURCEW(kPackedPayloadResourceType), L"", kPackedPayloadResourceId, 0,
                             PackCarriedFiles(carried, maker + L"\\files", &packSummary)});
    }

    // The stub's own resources that stay: all but those the packed installer
    // fills. Everything is written afresh into an emptied copy, so that no
    // resource of the stub's survives in a place the maker fills.
    // Pictures, the stub's included, are all written anew below, packed
    // where that makes them smaller.
    std::set<std::wstring> filled = {KeyOf(MAKEINTRESOURCEW(kPayloadResourceType)), KeyOf(kVersionType),
                                     KeyOf(MAKEINTRESOURCEW(kPackedPayloadResourceType)), KeyOf(kBitmapType),
                                     KeyOf(MAKEINTRESOURCEW(kPackedPictureResourceType))};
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
    AlignLargeResources(&packed);
    if (!ClearTimeStampsAndSetChecksum(&packed, &why))
        Fail(temporary.path(), why);
    WriteFileBytes(temporary.path(), packed);
    if (!MoveFileExW(temporary.path().c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(output, L"cannot be replaced: " + SystemReason(GetLastError()));
    temporary.Keep();
    for (const std::wstring& line : packSummary)
        report(line);
    for (const std::wstring& line : buildSummary)
        report(line);
}
