#pragma once
// The stages of a run in their order, with what every part of the launcher
// shows of each: one table, so a stage added or moved is changed in one place and
// a forgotten entry fails to compile.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vlm::launcher {

enum class Stage : std::uint8_t {
    CheckDisc,
    CopyDisc,
    Unpack,
    BuildRecompiler,
    Translate,
    Configure,
    Compile,
    Count, // not a stage
};
inline constexpr std::size_t kStageCount = static_cast<std::size_t>(Stage::Count);

struct StageInfo {
    Stage stage;
    const char* title;
    double weight; // the stage's usual share of a whole build's time
};

inline constexpr std::array<StageInfo, kStageCount> kStageTable = {{
    {Stage::CheckDisc, "Check the disc", 0.04},
    {Stage::CopyDisc, "Copy the disc's files", 0.04},
    {Stage::Unpack, "Unpack Velmora", 0.02},
    {Stage::BuildRecompiler, "Build the recompiler", 0.05},
    {Stage::Translate, "Translate the game", 0.08},
    {Stage::Configure, "Prepare the build", 0.02},
    {Stage::Compile, "Compile the game", 0.75},
}};

namespace stage_table {
constexpr bool everyStageInOrder() {
    for (std::size_t i = 0; i < kStageCount; ++i) {
        if (kStageTable[i].stage != static_cast<Stage>(i) || kStageTable[i].title == nullptr ||
            kStageTable[i].weight <= 0) {
            return false;
        }
    }
    return true;
}
constexpr double weightSum() {
    double sum = 0;
    for (const StageInfo& info : kStageTable) {
        sum += info.weight;
    }
    return sum;
}
} // namespace stage_table
static_assert(stage_table::everyStageInOrder(),
              "one row per stage, in the enum's order, with a title and a weight");
static_assert(stage_table::weightSum() > 0.999999 && stage_table::weightSum() < 1.000001,
              "the weights share a whole build");

inline constexpr std::array<Stage, kStageCount> kStages = [] {
    std::array<Stage, kStageCount> stages{};
    for (std::size_t i = 0; i < kStageCount; ++i) {
        stages[i] = kStageTable[i].stage;
    }
    return stages;
}();

constexpr const StageInfo& stageInfo(Stage stage) {
    return kStageTable[static_cast<std::size_t>(stage)];
}

constexpr const char* stageTitle(Stage stage) {
    return static_cast<std::size_t>(stage) < kStageCount ? stageInfo(stage).title : "";
}

// One value per stage, looked up by the stage itself.
template <typename T>
struct PerStage {
    std::array<T, kStageCount> values{};

    constexpr T& operator[](Stage stage) { return values[static_cast<std::size_t>(stage)]; }
    constexpr const T& operator[](Stage stage) const { return values[static_cast<std::size_t>(stage)]; }
    void fill(const T& value) { values.fill(value); }
    auto begin() { return values.begin(); }
    auto end() { return values.end(); }
    auto begin() const { return values.begin(); }
    auto end() const { return values.end(); }
};

// A PerStage from exactly one value per stage, in the stages' order: a missing or
// extra value fails to compile where a brace list would leave a stage empty.
template <typename T, typename... Values>
requires(sizeof...(Values) == kStageCount) constexpr PerStage<T> perStage(Values&&... values) {
    return PerStage<T>{{T(std::forward<Values>(values))...}};
}

} // namespace vlm::launcher
