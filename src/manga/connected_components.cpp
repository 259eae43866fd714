/*
 * Groups the detector's probability-map pixels above 0.3 into 8-connected components. It
 * flood-fills from each unvisited pixel with an explicit stack, gathering the bounding rectangle,
 * pixel count and probability sum. keeps_component then filters the components by thickness and
 * mean probability. A single visited vector serves all fills, so each pixel joins exactly one
 * component.
 */
#include "manga/connected_components.h"

#include <algorithm>
#include <cstdint>

namespace pagora {

namespace {

constexpr float kTextThreshold = 0.3f;
constexpr std::size_t kLeastThickness = 3;
constexpr float kLeastMeanProbability = 0.6f;

// (column step, row step), in the order the neighbours are looked at.
constexpr int kNeighbours[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

}  // namespace

std::vector<Component> find_components(std::span<const float> map, std::size_t map_width, std::size_t map_height) {
    std::vector<Component> components;
    // A map shorter than width × height is read only as far as it goes.
    const std::size_t count = std::min(map.size(), map_width * map_height);
    std::vector<std::uint8_t> visited(count, 0);
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < count; ++start) {
        // The negated comparison also rejects NaN values.
        if (visited[start] || !(map[start] > kTextThreshold)) continue;
        Component component;
        component.least_column = component.greatest_column = start % map_width;
        component.least_row = component.greatest_row = start / map_width;
        // Pixels are marked when pushed rather than when popped, so none enters the stack twice.
        visited[start] = 1;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            const std::size_t column = index % map_width;
            const std::size_t row = index / map_width;
            component.least_column = std::min(component.least_column, column);
            component.greatest_column = std::max(component.greatest_column, column);
            component.least_row = std::min(component.least_row, row);
            component.greatest_row = std::max(component.greatest_row, row);
            component.probability_sum += map[index];
            ++component.pixel_count;
            for (const auto& step : kNeighbours) {
                // These checks stop a step from wrapping across a row edge. Without them, column 0
                // with step −1 would reach the previous row's last pixel.
                if ((step[0] < 0 && column == 0) || (step[0] > 0 && column + 1 >= map_width)) continue;
                if ((step[1] < 0 && row == 0) || (step[1] > 0 && row + 1 >= map_height)) continue;
                const std::size_t next = (row + step[1]) * map_width + (column + step[0]);
                // `next` can reach `count` only when the map holds fewer values than width ×
                // height.
                if (next >= count || visited[next] || !(map[next] > kTextThreshold)) continue;
                visited[next] = 1;
                stack.push_back(next);
            }
        }
        components.push_back(component);
    }
    return components;
}

bool keeps_component(const Component& component) {
    // Example: a component spanning columns 4 to 5 is 2 wide, under 3, and is dropped.
    const std::size_t width = component.greatest_column - component.least_column + 1;
    const std::size_t height = component.greatest_row - component.least_row + 1;
    if (std::min(width, height) < kLeastThickness) return false;
    // pixel_count is at least 1, because the start pixel is always counted.
    return component.probability_sum / static_cast<float>(component.pixel_count) >= kLeastMeanProbability;
}

}  // namespace pagora
