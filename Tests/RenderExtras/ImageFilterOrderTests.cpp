/*
 * Checks that ImageFilters keeps its filters ordered by the priority each filter's callback
 * reports, not by the order in which they were added. At stores an integer in the owner pointer
 * and IndexPriority reads it back, so Order lists the stored sequence as plain numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Camera/ImageFilters.h"

namespace
{
// The owner's address stands for its component index.
int IndexPriority(Object* owner)
{
    // Casting back yields exactly the integer At stored, negative values included.
    return int(reinterpret_cast<intptr_t>(owner));
}
void NoFilter(Object*, RenderTexture*, RenderTexture*) {}

ImageFilter At(int index)
{
    return {reinterpret_cast<Object*>(intptr_t(index)), &NoFilter, &IndexPriority};
}

std::vector<int> Order(const ImageFilters& filters)
{
    std::vector<int> order;
    for (const ImageFilter& filter : filters.GetFilters())
        order.push_back(IndexPriority(filter.owner));
    return order;
}
} // namespace

TEST(ImageFilterOrder, FiltersRunByComponentIndexWhateverTheEnablingOrder)
{
    ImageFilters filters;
    filters.AddImageFilter(At(3));
    filters.AddImageFilter(At(1));
    EXPECT_EQ(Order(filters), (std::vector<int>{1, 3}));
    filters.AddImageFilter(At(2));
    filters.AddImageFilter(At(-1));
    filters.AddImageFilter(At(5));
    EXPECT_EQ(Order(filters), (std::vector<int>{-1, 1, 2, 3, 5}));
    // Removing 7, which was never added, leaves the list unchanged; removing 2 drops only that
    // filter.
    filters.RemoveImageFilter(At(7));
    filters.RemoveImageFilter(At(2));
    EXPECT_EQ(Order(filters), (std::vector<int>{-1, 1, 3, 5}));
}
