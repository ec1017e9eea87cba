#include "tools/packer/carried_builds.h"

#include <algorithm>

#include "machine/pe_machine.h"

namespace {

// The machine types that get a folder of their own, in the order ListCarriedSources reads those
// folders and BuildSummary names the missing ones.
const WORD kBuildMachines[] = {IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_AMD64, IMAGE_FILE_MACHINE_ARM64};

// A machine with no display name falls back to its number, so 0x1234 shows as "machine type
// 0x1234".
std::wstring NameOfMachine(WORD machine)
{
    if (const wchar_t* name = MachineDisplayName(machine))
        return name;
    wchar_t number[32];
    wsprintfW(number, L"machine type 0x%04X", machine);
    return number;
}

// Ordinal and ignoring case, as the file system compares names: "Name.8BF" and "name.8bf" count as
// the same.
bool SameName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

struct Listing {
    std::vector<std::pair<std::wstring, unsigned long long>> files; // name and size
    std::vector<std::wstring> folders;
};

// The entries of a folder, each kind in name order (whatever order the file
// system lists them in).
Listing ListFolder(const std::wstring& folder)
{
    Listing listing;
    WIN32_FIND_DATAW entry;
    // A folder that is missing or cannot be searched gives an empty listing, not a problem.
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                listing.folders.push_back(name);
            else
                listing.files.push_back(
                    {name, static_cast<unsigned long long>(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow});
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    // std::sort on wstrings goes by code unit, so "B.txt" comes before "a.txt"; for files, the
    // size only breaks ties between equal names.
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

} // namespace

// Machine 0 gives the bare name; any other machine gives its folder keyword in parentheses, or the
// longer NameOfMachine text when it has no keyword.
std::wstring BuildName(const std::wstring& name, WORD machine)
{
    const wchar_t* keyword = MachineKeyword(machine);
    return machine == 0 ? name : name + L" (" + (keyword ? keyword : NameOfMachine(machine).c_str()) + L")";
}

std::vector<CarriedSource> ListCarriedSources(const std::wstring& folder, Problems* problems)
{
    std::vector<CarriedSource> sources;
    const Listing top = ListFolder(folder);
    for (const auto& [name, size] : top.files)
        sources.push_back({folder + L"\\" + name, name, name, 0, size});
    // Any folder that is not a machine keyword is reported, and its contents are never read.
    for (const std::wstring& name : top.folders)
        if (!MachineFromKeyword(name.c_str()))
            problems->Add(folder + L"\\" + name,
                          L"is a folder of another name: files\\ holds the files for every machine, and the folders "
                          L"x86, x64 and arm64 the builds for those machine types only; move its files into one of "
                          L"them");
    for (WORD machine : kBuildMachines) {
        // The file system finds the folder in any case.
        const std::wstring keyword = MachineKeyword(machine);
        // Only the first folder matching the keyword in any case is read; its name as found, not
        // the keyword, goes into paths and shownAs.
        auto found = std::find_if(top.folders.begin(), top.folders.end(),
                                  [&](const std::wstring& name) { return SameName(name, keyword); });
        if (found == top.folders.end())
            continue;
        const std::wstring sub = folder + L"\\" + *found;
        const Listing inside = ListFolder(sub);
        // Nested folders are reported only; their files are not carried.
        for (const std::wstring& name : inside.folders)
            problems->Add(sub + L"\\" + name, L"is a folder; the folder of the " + NameOfMachine(machine) +
                                                L" builds holds files only, so put them in " + *found + L"\\ itself");
        for (const auto& [name, size] : inside.files)
            sources.push_back({sub + L"\\" + name, name, *found + L"\\" + name, machine, size});
    }
    return sources;
}

WORD CarriedMachine(const CarriedSource& source, WORD built, Problems* problems)
{
    if (source.folderMachine == 0)
        return built;
    if (built && built != source.folderMachine)
        problems->Add(source.path, L"its header says it is built for " + NameOfMachine(built) +
                                       L", but it lies in the folder of the " + NameOfMachine(source.folderMachine) +
                                       L" builds; move it into the folder of its machine type");
    return source.folderMachine;
}

// 0 lands with anything: x64 with 0 is true, x64 with arm64 false.
bool InstalledTogether(WORD a, WORD b) { return a == 0 || b == 0 || a == b; }

std::vector<bool> CheckOneBuildPerMachine(const std::vector<CarriedSource>& sources, const std::vector<WORD>& machines,
                                          Problems* problems)
{
    // Each file is checked against every earlier one; only the later file of a clashing pair is
    // reported and marked. The break keeps it to one problem, however many earlier files clash
    // with it.
    std::vector<bool> twice(sources.size(), false);
    for (size_t i = 0; i < sources.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (!SameName(sources[i].name, sources[j].name) || !InstalledTogether(machines[i], machines[j]))
                continue;
            if (sources[i].name != sources[j].name) {
                // Windows compares file names without regard to case: both
                // would end up as one file holding the last one's bytes.
                problems->Add(sources[i].path, L"differs from " + sources[j].path +
                                                   L" only in the case of its letters, which Windows does not tell "
                                                   L"apart: both would be installed as one file; rename or remove "
                                                   L"one of them");
            } else {
                // The machine the clash happens on: the specific one when either side has one, so
                // an x64 build against a file for every machine reports x64.
                const WORD shared = machines[i] != 0 ? machines[i] : machines[j];
                problems->Add(sources[i].path, L"the name " + sources[i].name + L" is carried twice for " +
                                                   (shared != 0 ? NameOfMachine(shared) + L" editors"
                                                                : std::wstring(L"every editor")) +
                                                   L", here and as " + sources[j].shownAs +
                                                   L"; each name is carried once per machine type");
            }
            twice[i] = true;
            break;
        }
    }
    return twice;
}

std::vector<std::wstring> BuildSummary(const std::vector<CarriedSource>& sources, const std::vector<WORD>& machines)
{
    std::vector<std::wstring> lines;
    // Machines that have at least one file, in the order their first file appears; machines is
    // indexed like sources.
    std::vector<WORD> built;
    for (size_t i = 0; i < sources.size(); ++i)
        if (machines[i] != 0 && std::find(built.begin(), built.end(), machines[i]) == built.end())
            built.push_back(machines[i]);
    // Names carried for exactly this machine, in source order and separated by commas.
    auto namesFor = [&](WORD machine) {
        std::wstring names;
        for (size_t i = 0; i < sources.size(); ++i)
            if (machines[i] == machine)
                names += (names.empty() ? L"" : L", ") + sources[i].name;
        return names;
    };
    for (WORD machine : built)
        lines.push_back(L"builds for " + NameOfMachine(machine) + L" editors: " + namesFor(machine));
    const std::wstring common = namesFor(0);
    if (!common.empty())
        lines.push_back(L"for every editor: " + common);
    // Missing machines are named only when some build exists, so a plug-in carrying only files for
    // every machine gets no such line.
    if (!built.empty())
        for (WORD machine : kBuildMachines)
            if (std::find(built.begin(), built.end(), machine) == built.end())
                lines.push_back(L"no build for " + NameOfMachine(machine) +
                                L" editors: the installer refuses their folders");
    return lines;
}
