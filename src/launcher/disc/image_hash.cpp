#include "launcher/disc/image_hash.h"

#include "launcher/disc/sha256.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace vlm::launcher {

namespace {

// Progress and the stop request come once per 8 MiB hashed.
constexpr std::uint64_t kProgressChunk = 8388608;
// One read asks the kernel for this much: measured here on a cached image, reads
// of 64-128 KiB cost a third of the kernel time of 1 MiB reads.
constexpr std::size_t kReadSize = 131072;
// The reader hands the hasher slots of this size, so the two threads meet
// rarely. Measured on a cached 3.2 GB image: 1-4 MiB slots all hash at the
// speed of the hashing alone; 256 KiB slots were slower.
constexpr std::size_t kSlotSize = 2097152;
constexpr std::size_t kSlotCount = 4;
// Below this a second thread costs more than it saves.
constexpr std::uint64_t kThreadedFrom = 16777216;

// A counting semaphore on a mutex. GCC 12's std::counting_semaphore can sleep
// through a release where the system has no futex: under Windows both threads
// of a hash were seen waiting for good.
class Semaphore {
public:
    explicit Semaphore(std::size_t count) : count(count) {}

    void acquire() {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return count > 0; });
        --count;
    }

    void release() {
        {
            const std::lock_guard lock(mutex);
            ++count;
        }
        released.notify_one();
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    std::size_t count;
};

struct Slot {
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(kSlotSize);
    std::size_t filled = 0;
    int error = 0; // errno of a failed read; the slot is then the last
};

// Fills `slot` with the file's bytes at `offset`, at most `count` of them.
void fill(ImageFile& file, std::uint64_t offset, std::size_t count, Slot& slot) {
    slot.filled = 0;
    slot.error = 0;
    while (slot.filled < count) {
        const std::size_t want = std::min(kReadSize, count - slot.filled);
        errno = 0;
        const std::size_t got = file.readAt(offset + slot.filled, slot.bytes.get() + slot.filled, want);
        slot.filled += got;
        if (got < want) {
            // The file shrank (errno 0) or the read failed.
            slot.error = errno != 0 ? errno : EIO;
            return;
        }
    }
}

// Hashes what the slots bring and reports progress; false when stopped or a read failed.
class Hashing {
public:
    Hashing(std::uint64_t total, const ProgressCallback& progress) : total(total), progress(progress) {}

    bool take(const Slot& slot, std::string& reason) {
        hasher.update(slot.bytes.get(), slot.filled);
        done += slot.filled;
        if (slot.error != 0) {
            reason = std::generic_category().message(slot.error);
            return false;
        }
        if (progress && (done == total || done - reported >= kProgressChunk)) {
            reported = done;
            return progress(done, total);
        }
        return true;
    }

    std::string finish() { return hasher.finishHex(); }

private:
    Sha256 hasher;
    std::uint64_t total;
    std::uint64_t done = 0;
    std::uint64_t reported = 0;
    const ProgressCallback& progress;
};

std::size_t slotBytes(std::uint64_t total, std::uint64_t offset) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(kSlotSize, total - offset));
}

std::string hashHere(ImageFile& file, Hashing& hashing, std::uint64_t total, std::string& reason) {
    Slot slot;
    for (std::uint64_t offset = 0; offset < total; offset += slot.filled) {
        fill(file, offset, slotBytes(total, offset), slot);
        if (!hashing.take(slot, reason)) {
            return {};
        }
    }
    return hashing.finish();
}

std::string hashWithReader(ImageFile& file, Hashing& hashing, std::uint64_t total, std::string& reason) {
    std::array<Slot, kSlotCount> slots;
    Semaphore free(kSlotCount);
    Semaphore ready(0);
    std::atomic<bool> stop{false};
    const std::size_t slotsNeeded = static_cast<std::size_t>((total + kSlotSize - 1) / kSlotSize);

    std::thread reader([&] {
        for (std::size_t i = 0; i < slotsNeeded; ++i) {
            free.acquire();
            if (stop.load()) {
                return;
            }
            Slot& slot = slots[i % kSlotCount];
            const std::uint64_t offset = std::uint64_t{i} * kSlotSize;
            fill(file, offset, slotBytes(total, offset), slot);
            const bool last = slot.error != 0;
            ready.release();
            if (last) {
                return;
            }
        }
    });
    bool ok = true;
    for (std::size_t i = 0; ok && i < slotsNeeded; ++i) {
        ready.acquire();
        const Slot& slot = slots[i % kSlotCount];
        ok = hashing.take(slot, reason);
        free.release();
    }
    if (!ok) {
        // The reader may wait for a slot: let it see the stop.
        stop = true;
        free.release();
    }
    reader.join();
    return ok ? hashing.finish() : std::string();
}

} // namespace

std::string hashOpenFile(ImageFile& file, const ProgressCallback& progress, std::string& reason) {
    const std::uint64_t total = file.identity().size;
    Hashing hashing(total, progress);
    return total < kThreadedFrom ? hashHere(file, hashing, total, reason)
                                 : hashWithReader(file, hashing, total, reason);
}

std::string hashFile(const std::filesystem::path& path, const ProgressCallback& progress) {
    ImageFile file;
    std::string ignored;
    return file.open(path, ignored) ? hashOpenFile(file, progress, ignored) : std::string();
}

} // namespace vlm::launcher
