/*
 * Turns nudge keys, the mirror key and typed text into block positions, with results that depend
 * on the arguments alone. NudgeStep and MirrorAcrossView compare the view's x and z in the same
 * way, so the mirror axis always lies across the direction that Forward moves. A typed corner is
 * split into words, parsed strictly and checked against the box limits before it becomes whole
 * block numbers.
 */
#include "shell/placement_moves.h"

#include "edit/edit_limits.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace voxmire::shell {

namespace {

// The names the status line gives the box: "x must be ...".
constexpr edit::BoxNames kTypedNames{"x", "height", "z", "size x", "size height", "size z"};

// Zero counts as positive, so a view straight up or down still gives Forward a step, towards +x.
int Sign(float value) { return value < 0 ? -1 : 1; }

// The views point into `text`, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The end of the text counts as a gap, which flushes the last word; in "12, 5" the empty
        // stretch between comma and space is skipped.
        const bool gap = i == text.size() || text[i] == ' ' || text[i] == ',' || text[i] == '\t';
        if (!gap) continue;
        if (i > start) words.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return words;
}

std::optional<double> NumberOf(std::string_view word) {
    // std::from_chars accepts a leading minus but no plus.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end test refuses "12abc"; the finite test refuses "inf" and "nan", which std::from_chars
    // parses.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

edit::BlockPosition NudgeStep(render::Vector3f view, Nudge nudge, int blocks) {
    // Forward along the nearer of x and z; right is forward turned a quarter to the camera's right.
    const bool alongX = std::fabs(view.x) >= std::fabs(view.z);
    // One of the two is always 0. With view x -0.9, z 0.2 and 1 block, fx is -1 and Right becomes
    // z -1.
    const int fx = alongX ? Sign(view.x) * blocks : 0, fz = alongX ? 0 : Sign(view.z) * blocks;
    switch (nudge) {
        case Nudge::Forward: return {fx, 0, fz};
        case Nudge::Back: return {-fx, 0, -fz};
        case Nudge::Right: return {-fz, 0, fx};
        case Nudge::Left: return {fz, 0, -fx};
        case Nudge::Up: return {0, blocks, 0};
        case Nudge::Down: return {0, -blocks, 0};
    }
    return {};
}

edit::Mirror MirrorAcrossView(render::Vector3f view) {
    return std::fabs(view.x) >= std::fabs(view.z) ? edit::Mirror::Z : edit::Mirror::X;
}

// Sizes 5 to 2 move the corner by 3 / 2 = 1, and 2 to 5 by -3 / 2 = -1, back to the start.
edit::BlockPosition KeepCentre(edit::BlockPosition corner, edit::BoxSize before, edit::BoxSize after) {
    // Division that truncates: an odd difference rounds the same way there and back.
    return {corner.x + (before.x - after.x) / 2, corner.height + (before.height - after.height) / 2,
            corner.z + (before.z - after.z) / 2};
}

TypedCorner ParseTypedCorner(std::string_view text, edit::BoxSize size) {
    const std::vector<std::string_view> words = Words(text);
    if (words.size() != 3)
        return {std::nullopt, "Type the corner block as three numbers: x, height and z (as the status line shows it)"};
    double numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> number = NumberOf(words[static_cast<size_t>(i)]);
        if (!number) return {std::nullopt, "\"" + std::string(words[static_cast<size_t>(i)]) + "\" is not a number"};
        numbers[i] = *number;
    }
    // Has to run on the doubles, before the casts below: converting a double outside the int32_t
    // range is undefined.
    std::string problem = edit::CornerBoxProblem({numbers[0], numbers[1], numbers[2], static_cast<double>(size.x),
                                                  static_cast<double>(size.height), static_cast<double>(size.z)},
                                                 kTypedNames);
    if (!problem.empty()) return {std::nullopt, std::move(problem)};
    return {edit::BlockPosition{static_cast<int32_t>(numbers[0]), static_cast<int32_t>(numbers[1]),
                                static_cast<int32_t>(numbers[2])},
            {}};
}

}  // namespace voxmire::shell
