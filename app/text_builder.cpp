/*
 * Expands a pattern into the builder's buffer, putting the given texts in place of %1 to %3 and
 * copying every other character until the buffer fills.
 */
#include "app/text_builder.h"

TextBuilder& TextBuilder::Compose(const wchar_t* pattern, const wchar_t* first, const wchar_t* second,
                                  const wchar_t* third)
{
    const wchar_t* const inserts[] = {first, second, third};
    while (pattern && *pattern) {
        if (pattern[0] == L'%' && pattern[1] >= L'1' && pattern[1] <= L'3') {
            *this << inserts[pattern[1] - L'1'];
            pattern += 2;
            continue;
        }
        if (!Room())
            break;
        out_[length_++] = *pattern++;
    }
    Terminate();
    return *this;
}
