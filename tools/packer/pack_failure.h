#pragma once
// What the packer finds wrong: one problem names the item (a file, a profile
// line) and the reason, printed as one line. The checks collect every
// problem of a maker folder in one run; a check that cannot go on within one
// item (a picture whose header is broken) stops that item with Fail, and the
// caller takes that as the item's problem and goes on with the next item.
#include <string>
#include <utility>
#include <vector>

struct PackFailure {
    std::wstring item;
    std::wstring reason;
    std::wstring Line() const { return item + L": " + reason; }
};

[[noreturn]] inline void Fail(const std::wstring& item, const std::wstring& reason)
{
    throw PackFailure{item, reason};
}

class Problems {
public:
    void Add(const std::wstring& item, const std::wstring& reason) { list_.push_back({item, reason}); }
    void Add(const PackFailure& failure) { list_.push_back(failure); }

    // Runs one item's check; a Fail inside it becomes that item's problem.
    // True when the check ran to its end.
    template <class Check>
    bool Collect(Check&& check)
    {
        try {
            std::forward<Check>(check)();
            return true;
        } catch (const PackFailure& failure) {
            Add(failure);
            return false;
        }
    }

    bool empty() const { return list_.empty(); }
    size_t size() const { return list_.size(); }
    const std::vector<PackFailure>& list() const { return list_; }

private:
    std::vector<PackFailure> list_;
};
