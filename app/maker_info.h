#pragma once
// The maker's addresses on the web, kept in one place: the web link shows the
// site address as its caption, and clicking it opens the installation help page.

namespace maker {

// The installer window's title, also the caption of its message boxes.
constexpr wchar_t WindowTitle[] = L"Tarnwick Plugins : Installation";

// The web link's caption; the link's caption buffer holds at most 59 characters.
constexpr wchar_t WebAddress[] = L"www.tarnwick-plugins.example";
static_assert(sizeof WebAddress / sizeof WebAddress[0] <= 60, "the link caption holds at most 59 characters");

// Opened with the system's default handler for web addresses.
constexpr wchar_t HelpPage[] = L"https://www.tarnwick-plugins.example/help/install.html";

} // namespace maker
