#pragma once
// pvx::QuickSort: sorts an array in place with `less`: quicksort with a median-of-three pivot until
// a part holds 16 elements or fewer, then one insertion sort over the whole array (arrays of up to 16
// elements are insertion-sorted directly). Not stable. Recursion goes into the smaller part, so the
// stack stays below log2(count) frames. Allocates nothing.

#include <utility>

namespace pvx {

namespace sort_detail {

constexpr int SMALL_PART = 16;

template <typename T, typename Less> void InsertionSort(T* items, int count, Less less) {
    for (int i = 1; i < count; ++i) {
        if (!less(items[i], items[i - 1])) continue;
        T value = std::move(items[i]);
        int j = i;
        do {
            items[j] = std::move(items[j - 1]);
            --j;
        } while (j > 0 && less(value, items[j - 1]));
        items[j] = std::move(value);
    }
}

template <typename T, typename Less> void QuickParts(T* items, int count, Less less) {
    while (count > SMALL_PART) {
        // Median of the first, middle and last element, left in the middle slot.
        T* a = items;
        T* m = items + count / 2;
        T* z = items + count - 1;
        if (less(*m, *a)) std::swap(*m, *a);
        if (less(*z, *m)) {
            std::swap(*z, *m);
            if (less(*m, *a)) std::swap(*m, *a);
        }
        const T pivot = *m;
        int i = 0;
        int j = count - 1;
        for (;;) {
            while (less(items[i], pivot))
                ++i;
            while (less(pivot, items[j]))
                --j;
            if (i >= j) break;
            std::swap(items[i], items[j]);
            ++i;
            --j;
        }
        // [0, j] and [j + 1, count) hold the two parts.
        const int left = j + 1;
        const int right = count - left;
        if (left < right) {
            QuickParts(items, left, less);
            items += left;
            count = right;
        } else {
            QuickParts(items + left, right, less);
            count = left;
        }
    }
}

} // namespace sort_detail

template <typename T, typename Less> void QuickSort(T* items, int count, Less less) {
    if (count < 2) return;
    sort_detail::QuickParts(items, count, less);
    sort_detail::InsertionSort(items, count, less);
}

} // namespace pvx
