#include "face_cascade.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "../resample/workers.h"

namespace omniremap {

namespace {

// What a sink holds between bands.
struct SinkState {
    // A tiled sink's two bands of tile rows (a band's rows may still be
    // made while the one before waits to be written); a kept sink writes
    // into its picture instead.
    std::vector<float> bands[2];
    // The sum of the row whose top-level rows run on past the band, handed
    // to the next band (at most one row does: each new row covers at
    // least one top-level row): carried[in] from the band before,
    // carried[1 - in] to the next.
    std::vector<double> carried[2];
    int in = 0;
    int rows_done = 0;    // rows 0 .. rows_done - 1 are made
    int bands_written = 0;
};

// The last top-level row a sink's row j covers.
int last_row(const FaceSink& sink, int j)
{
    if (sink.face.size == sink.face.top) return j;
    const ShrinkSpan& span = sink.face.spans[static_cast<size_t>(j)];
    return span.first + static_cast<int>(span.weights.size()) - 1;
}

float* row_of(const FaceSink& sink, SinkState& state, int j)
{
    const size_t row_floats = 3 * static_cast<size_t>(sink.face.size);
    if (sink.tile == 0) return sink.kept->pixels.data() + static_cast<size_t>(j) * row_floats;
    return state.bands[(j / sink.tile) & 1].data() + static_cast<size_t>(j % sink.tile) * row_floats;
}

struct RowTask {
    int sink;
    int row;
};

struct TileTask {
    int sink;
    int band;
    int col;
};

}  // namespace

bool make_face(const TileSource& source, std::vector<FaceSink>& sinks, int threads, const PictureWriter& write,
               const std::function<void(double)>& done)
{
    const int top = sinks[0].face.top;
    const int band = sinks[0].tile;
    const size_t top_floats = 3 * static_cast<size_t>(top);
    // The top level's band is the band of top-level rows itself.
    std::vector<float> rows(static_cast<size_t>(band) * top_floats);
    std::vector<SinkState> states(sinks.size());
    for (size_t s = 1; s < sinks.size(); ++s) {
        const FaceSink& sink = sinks[s];
        SinkState& state = states[s];
        const size_t row_floats = 3 * static_cast<size_t>(sink.face.size);
        if (sink.tile != 0)
            for (std::vector<float>& b : state.bands) b.resize(static_cast<size_t>(sink.tile) * row_floats);
        for (std::vector<double>& c : state.carried) c.assign(row_floats, 0.0);
    }
    std::atomic<bool> failed{false};
    std::vector<RowTask> row_tasks;
    std::vector<TileTask> tile_tasks;
    for (int b0 = 0; b0 < top; b0 += band) {
        const int b1 = std::min(top, b0 + band);
        for_each_index(b1 - b0, threads, [&](int64_t i) {
            render_top_row(source, sinks[0].face, b0 + static_cast<int>(i),
                           rows.data() + static_cast<size_t>(i) * top_floats);
        });
        // Each row of the other sinks that this band touches: its shrunk
        // top-level rows added to its sum in order, the row made when its
        // last top-level row is in.
        row_tasks.clear();
        for (size_t s = 1; s < sinks.size(); ++s)
            for (int j = states[s].rows_done; j < sinks[s].face.size; ++j) {
                const ShrinkSpan& span = sinks[s].face.spans[static_cast<size_t>(j)];
                if (span.first >= b1) break;
                row_tasks.push_back({static_cast<int>(s), j});
            }
        for_each_index(static_cast<int64_t>(row_tasks.size()), threads, [&](int64_t t) {
            const RowTask& task = row_tasks[static_cast<size_t>(t)];
            const FaceSink& sink = sinks[static_cast<size_t>(task.sink)];
            SinkState& state = states[static_cast<size_t>(task.sink)];
            const size_t row_floats = 3 * static_cast<size_t>(sink.face.size);
            const ShrinkSpan& span = sink.face.spans[static_cast<size_t>(task.row)];
            // Rows wholly within the band are summed on the thread; a row
            // begun in the band before goes on from its carried sum.
            thread_local std::vector<double> sums;
            sums.resize(row_floats);
            double* sum = sums.data();
            if (span.first < b0) std::copy_n(state.carried[state.in].data(), row_floats, sum);
            else std::fill(sum, sum + row_floats, 0.0);
            thread_local std::vector<float> narrow;
            narrow.resize(row_floats);
            for (size_t k = 0; k < span.weights.size(); ++k) {
                const int y = span.first + static_cast<int>(k);
                if (y < b0 || y >= b1) continue;
                shrink_row(sink.face.spans, rows.data() + static_cast<size_t>(y - b0) * top_floats, narrow.data());
                const double w = span.weights[k];
                for (size_t i = 0; i < row_floats; ++i) sum[i] += w * narrow[i];
            }
            if (last_row(sink, task.row) >= b1) {
                std::copy_n(sum, row_floats, state.carried[1 - state.in].data());
                return;
            }
            float* out = row_of(sink, state, task.row);
            for (size_t i = 0; i < row_floats; ++i) out[i] = static_cast<float>(sum[i]);
        });
        for (size_t s = 1; s < sinks.size(); ++s) states[s].in = 1 - states[s].in;
        for (size_t s = 1; s < sinks.size(); ++s)
            while (states[s].rows_done < sinks[s].face.size && last_row(sinks[s], states[s].rows_done) < b1)
                ++states[s].rows_done;
        // Every band of tiles now made.
        tile_tasks.clear();
        for (size_t s = 0; s < sinks.size(); ++s) {
            const FaceSink& sink = sinks[s];
            if (sink.tile == 0) continue;
            const int made = s == 0 ? b1 : states[s].rows_done;
            const int across = (sink.face.size + sink.tile - 1) / sink.tile;
            for (int t = states[s].bands_written; t * sink.tile < sink.face.size; ++t) {
                if (std::min(sink.face.size, (t + 1) * sink.tile) > made) break;
                for (int col = 0; col < across; ++col) tile_tasks.push_back({static_cast<int>(s), t, col});
                states[s].bands_written = t + 1;
            }
        }
        for_each_index(static_cast<int64_t>(tile_tasks.size()), threads, [&](int64_t t) {
            if (failed.load()) return;
            const TileTask& task = tile_tasks[static_cast<size_t>(t)];
            const FaceSink& sink = sinks[static_cast<size_t>(task.sink)];
            const size_t row_floats = 3 * static_cast<size_t>(sink.face.size);
            const float* first = task.sink == 0 ? rows.data()
                                                : states[static_cast<size_t>(task.sink)].bands[task.band & 1].data();
            const int x0 = task.col * sink.tile;
            const int y0 = task.band * sink.tile;
            const int across = (sink.face.size + sink.tile - 1) / sink.tile;
            if (!write(sink.names[static_cast<size_t>(task.band) * across + task.col], first + 3 * static_cast<size_t>(x0),
                       row_floats, std::min(sink.tile, sink.face.size - x0), std::min(sink.tile, sink.face.size - y0)))
                failed.store(true);
        });
        if (failed.load()) return false;
        if (done) done(static_cast<double>(b1) / top);
    }
    for (const FaceSink& sink : sinks)
        if (sink.tile == 0 && !sink.name.empty() &&
            !write(sink.name, sink.kept->pixels.data(), 3 * static_cast<size_t>(sink.face.size), sink.face.size,
                   sink.face.size))
            return false;
    return true;
}

size_t face_bytes(const std::vector<FaceSink>& sinks)
{
    const size_t top = static_cast<size_t>(sinks[0].face.top);
    const size_t band = static_cast<size_t>(sinks[0].tile);
    size_t bytes = band * top * 3 * sizeof(float);
    for (size_t s = 1; s < sinks.size(); ++s) {
        const size_t size = static_cast<size_t>(sinks[s].face.size);
        bytes += 2 * size * 3 * sizeof(double);
        bytes += (sinks[s].tile != 0 ? 2 * static_cast<size_t>(sinks[s].tile) : size) * size * 3 * sizeof(float);
    }
    return bytes;
}

}  // namespace omniremap
