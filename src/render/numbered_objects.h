#pragma once
// Engine objects are addressed by numbers the program chooses, or by -1, which
// asks for a fresh number. 0 is what a failed creation returns; a program may
// still choose 0 itself (camera 0, light 0), so after creating object 0 only
// the kind's exists query tells success from failure.

#include <map>
#include <optional>
#include <utility>

namespace voxmire::render {

inline constexpr int kFreshNumber = -1;
inline constexpr int kFailedNumber = 0;
// Fresh numbers start far above the fixed numbers the program chooses (0-1010),
// so a later chosen number never meets an engine-chosen one.
inline constexpr int kFirstFreshNumber = 100000;

template <typename T>
class NumberedObjects {
public:
    // The number a new object would get: the requested one when it is free and
    // not negative, a fresh one for -1, nothing otherwise (a taken number is
    // never replaced, so objects built on it stay valid).
    std::optional<int> NumberFor(int requested) const {
        if (requested == kFreshNumber) {
            int n = next_fresh_;
            while (objects_.contains(n)) ++n;
            return n;
        }
        if (requested < 0 || objects_.contains(requested)) return std::nullopt;
        return requested;
    }

    // Stores the object under a number from NumberFor.
    T& Insert(int number, T object) {
        if (number >= next_fresh_) next_fresh_ = number + 1;
        return objects_.emplace(number, std::move(object)).first->second;
    }

    T* Find(int number) {
        auto it = objects_.find(number);
        return it == objects_.end() ? nullptr : &it->second;
    }
    const T* Find(int number) const {
        auto it = objects_.find(number);
        return it == objects_.end() ? nullptr : &it->second;
    }
    bool Contains(int number) const { return objects_.contains(number); }

    void Erase(int number) { objects_.erase(number); }
    void Clear() { objects_.clear(); }

    std::map<int, T>& All() { return objects_; }
    const std::map<int, T>& All() const { return objects_; }

private:
    std::map<int, T> objects_;
    int next_fresh_ = kFirstFreshNumber;
};

}  // namespace voxmire::render
