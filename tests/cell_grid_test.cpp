// The cell table: every kind stored as one picture of cells has its row,
// which places each of its faces once in a distinct cell of its grid, and
// the one reader and writer stream any such picture back to its faces.
#include "layouts/cell_grid.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "map_kinds.h"

namespace {

using namespace omniremap;

bool stored_as_cells(Layout layout)
{
    return layout == Layout::cross || layout == Layout::twelve_faces || layout == Layout::face_cells;
}

TEST(CellGrid, EveryPictureOfCellsHasItsRow)
{
    for (const KindTraits* row = kind_table_begin(); row != kind_table_end(); ++row) {
        SCOPED_TRACE(row->code);
        const CellGrid* grid = cell_grid(row->kind);
        if (!stored_as_cells(row->layout)) {
            EXPECT_EQ(grid, nullptr);
            continue;
        }
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->count, row->faces);
        std::set<int> faces;
        std::set<std::pair<int, int>> cells;
        for (int i = 0; i < grid->count; ++i) {
            const GridCell& cell = grid->cells[i];
            EXPECT_GE(cell.column, 0);
            EXPECT_LT(cell.column, row->grid_columns);
            EXPECT_GE(cell.row, 0);
            EXPECT_LT(cell.row, row->grid_rows);
            faces.insert(cell.face);
            cells.insert({cell.column, cell.row});
            EXPECT_EQ(cell_of_face(row->kind, cell.face).column, cell.column);
            EXPECT_EQ(cell_of_face(row->kind, cell.face).row, cell.row);
        }
        EXPECT_EQ(faces.size(), static_cast<size_t>(row->faces));  // each face once
        EXPECT_EQ(cells.size(), static_cast<size_t>(row->faces));  // each in a cell of its own
        EXPECT_EQ(*faces.begin(), 0);
        EXPECT_EQ(*faces.rbegin(), row->faces - 1);
    }
}

// Faces of distinct values assembled row by row and cut again give back
// every face; the empty cells are black.
TEST(CellGrid, RowsOutAndBackGiveTheFaces)
{
    constexpr int n = 3, ch = 4;
    for (const KindTraits* row = kind_table_begin(); row != kind_table_end(); ++row) {
        if (!stored_as_cells(row->layout)) continue;
        SCOPED_TRACE(row->code);
        const size_t face_floats = static_cast<size_t>(n * n * ch);
        std::vector<std::vector<float>> faces(static_cast<size_t>(row->faces), std::vector<float>(face_floats));
        const float* in[12] = {};
        for (size_t f = 0; f < faces.size(); ++f) {
            for (size_t i = 0; i < face_floats; ++i) faces[f][i] = static_cast<float>(1 + f * 1000 + i);
            in[f] = faces[f].data();
        }
        const size_t row_floats = static_cast<size_t>(row->grid_columns * n * ch);
        std::vector<std::vector<float>> back(faces.size(), std::vector<float>(face_floats, -1.0f));
        float* out[12] = {};
        for (size_t f = 0; f < back.size(); ++f) out[f] = back[f].data();
        size_t black = 0;
        for (int y = 0; y < row->grid_rows * n; ++y) {
            std::vector<float> picture(row_floats, -2.0f);
            faces_to_grid_row(row->kind, y, in, n, ch, picture.data());
            for (const float v : picture) black += v == 0.0f;
            grid_row_to_faces(row->kind, y, picture.data(), n, ch, out);
        }
        EXPECT_EQ(back, faces);
        const size_t empty_cells = static_cast<size_t>(row->grid_columns * row->grid_rows - row->faces);
        EXPECT_EQ(black, empty_cells * face_floats);
    }
}

}  // namespace
