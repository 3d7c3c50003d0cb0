#include "panorama.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "base/workers.h"

namespace omniremap {

const char* format_extension(Format format)
{
    switch (format) {
    case Format::ppm: return ".ppm";
    case Format::pfm: return ".pfm";
    case Format::tga: return ".tga";
    case Format::png: return ".png";
    case Format::jpg: return ".jpg";
    case Format::exr: return ".exr";
    case Format::hdr: return ".hdr";
    case Format::tif: return ".tif";
    }
    return "";
}

namespace allocation_detail {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

static std::size_t mapped_bytes(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

// A block allocate_plane_unfilled has already had for the next buffer
// this thread makes: the vector it resizes next takes it instead of asking
// again, so running out of memory is found as a null pointer, not a throw.
namespace {
thread_local void* t_prepared = nullptr;
thread_local std::size_t t_prepared_bytes = 0;
}  // namespace

// Bytes of large buffers alive now, the limit (0 until set or first asked)
// and whether it refused a plane.
static std::atomic<std::uint64_t> g_live_bytes{0};
static std::atomic<std::uint64_t> g_limit{0};
static std::atomic<bool> g_refused{false};

void* try_allocate_bytes(std::size_t bytes) noexcept
{
    if (bytes < kLargePage) return ::operator new(bytes, std::nothrow);
    // Map one large page more than needed and cut the ends off, so that the
    // buffer starts on a large-page boundary (where the kernel gives large
    // pages to every mapping, a plane then takes whole ones).
    const std::size_t size = mapped_bytes(bytes);
    if (size < bytes || size > SIZE_MAX - kLargePage) return nullptr;
    void* raw = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + size + kLargePage;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* p = reinterpret_cast<void*>(aligned);
    // No MADV_HUGEPAGE: where the kernel compacts memory for advised
    // mappings at fault time (the usual "madvise" defrag setting), the
    // threads that first touch a plane wait on that compaction whenever
    // another program has just freed memory: up to 7 s of system time and
    // four times the wall time of a 0.17 s conversion, for no gain.
    g_live_bytes.fetch_add(size);
    return p;
}

void* allocate_bytes(std::size_t bytes)
{
    if (t_prepared != nullptr && bytes == t_prepared_bytes) {
        void* p = t_prepared;
        t_prepared = nullptr;
        t_prepared_bytes = 0;
        return p;
    }
    void* p = try_allocate_bytes(bytes);
    // The standard containers learn of a failure only this way.
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void deallocate_bytes(void* p, std::size_t bytes) noexcept
{
    if (p == nullptr) return;
    if (bytes < kLargePage) {
        ::operator delete(p);
        return;
    }
    ::munmap(p, mapped_bytes(bytes));
    g_live_bytes.fetch_sub(mapped_bytes(bytes));
}

}  // namespace allocation_detail

void set_memory_limit(std::uint64_t bytes) { allocation_detail::g_limit.store(bytes); }

std::uint64_t memory_limit()
{
    const std::uint64_t set = allocation_detail::g_limit.load();
    if (set != 0) return set;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

bool memory_limit_refused() { return allocation_detail::g_refused.load(); }

std::uint64_t memory_left()
{
    const std::uint64_t limit = memory_limit();
    const std::uint64_t live = allocation_detail::g_live_bytes.load();
    return live < limit ? limit - live : 0;
}

void note_memory_refused() { allocation_detail::g_refused.store(true); }

bool allocate_plane_unfilled(Plane& plane, size_t count)
{
    Plane fresh;
    if (count > fresh.max_size()) {
        plane = Plane();
        return false;
    }
    // Planes are reserved before a read or a conversion fills them: one
    // that would take the process past the limit refuses the work there.
    if (allocation_detail::g_live_bytes.load() + static_cast<std::uint64_t>(count) * sizeof(float) >
        memory_limit()) {
        allocation_detail::g_refused.store(true);
        plane = Plane();
        return false;
    }
    if (count > 0) {
        const std::size_t bytes = count * sizeof(float);
        void* block = allocation_detail::try_allocate_bytes(bytes);
        if (block == nullptr) {
            plane = Plane();
            return false;
        }
        // An empty vector resized to `count` asks its allocator once, for
        // exactly `count` floats: it gets the block above, so nothing here
        // throws.
        allocation_detail::t_prepared = block;
        allocation_detail::t_prepared_bytes = bytes;
        allocation_detail::g_leave_uninitialised = true;
        fresh.resize(count);
        allocation_detail::g_leave_uninitialised = false;
        if (allocation_detail::t_prepared != nullptr) {
            // Not taken (a library that asks for more): hand it back.
            allocation_detail::deallocate_bytes(allocation_detail::t_prepared, bytes);
            allocation_detail::t_prepared = nullptr;
            allocation_detail::t_prepared_bytes = 0;
        }
    }
    plane = std::move(fresh);
    return true;
}

void clear_plane(Plane& plane)
{
    const std::size_t bytes = plane.capacity() * sizeof(float);
    // Buffers of a large page and more are private anonymous mappings of
    // their own (allocate_bytes): dropping their pages reads back as zeros.
    if (bytes >= allocation_detail::kLargePage &&
        ::madvise(plane.data(), allocation_detail::mapped_bytes(bytes), MADV_DONTNEED) == 0)
        return;
    std::fill(plane.begin(), plane.end(), 0.0f);
}

void zero_planes(std::vector<Plane>& planes, int threads)
{
    // Blocks of 2 MiB, each zeroed by one thread: with large pages, one page.
    constexpr size_t kBlock = (size_t{2} << 20) / sizeof(float);
    std::vector<std::pair<float*, size_t>> blocks;
    for (Plane& plane : planes)
        for (size_t i = 0; i < plane.size(); i += kBlock)
            blocks.emplace_back(plane.data() + i, std::min(kBlock, plane.size() - i));
    for_each_index(static_cast<int64_t>(blocks.size()), threads, [&blocks](int64_t i) {
        std::fill(blocks[static_cast<size_t>(i)].first,
                  blocks[static_cast<size_t>(i)].first + blocks[static_cast<size_t>(i)].second, 0.0f);
    });
}

}  // namespace omniremap
