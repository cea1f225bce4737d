/*
 * Moves slow writes of a state text and of secret entries off the calling thread. A new value goes
 * into memory first, then a job is posted to a queue that gives the scheduler one piece at a time;
 * the end of a piece starts the next, which keeps the order. Jobs hold what they write through
 * shared pointers, so a piece under way may outlive its owner, and the callbacks check an alive
 * flag before touching that owner.
 */
#include "sync/client/deferred_writes.h"

#include <exception>

namespace medora {

struct WriteQueue::Shared {
    struct Item {
        std::function<void()> work;
        std::function<void(const std::string&)> failed;
    };
    std::mutex mutex;
    std::deque<Item> items;
    // True from the post that finds the queue idle until next() finds it empty, so a single chain
    // of pieces exists.
    bool running = false;
    bool alive = true;
};

WriteQueue::WriteQueue(Scheduler& scheduler)
    : scheduler_(scheduler), shared_(std::make_shared<Shared>()) {}

WriteQueue::~WriteQueue() {
    // A piece already with the scheduler can still finish, but its callbacks stop at this flag;
    // items still waiting are dropped unless drain() ran first.
    shared_->alive = false;
}

void WriteQueue::post(std::function<void()> work, std::function<void(const std::string&)> failed) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->items.push_back({std::move(work), std::move(failed)});
        if (shared_->running) return;
        shared_->running = true;
    }
    next();
}

void WriteQueue::next() {
    std::shared_ptr<Shared> shared = shared_;
    Shared::Item item;
    {
        std::lock_guard lock(shared->mutex);
        // Tested and cleared under one lock: a concurrent post either has its item seen here or
        // finds running false and starts a new chain.
        if (shared->items.empty()) {
            shared->running = false;
            return;
        }
        item = std::move(shared->items.front());
        shared->items.pop_front();
    }
    scheduler_.runInBackground(
        std::move(item.work),
        [this, shared] {
            if (shared->alive) next();
        },
        [this, shared, failed = std::move(item.failed)](const std::string& reason) {
            if (!shared->alive) return;
            if (failed) failed(reason);
            next();
        });
}

// Does not wait for a piece already in the background, and calls no failed callback for the pieces
// it runs itself.
void WriteQueue::drain() {
    for (;;) {
        Shared::Item item;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->items.empty()) return;
            item = std::move(shared_->items.front());
            shared_->items.pop_front();
        }
        try {
            item.work();
        } catch (const std::exception&) {
            // The program is ending; what could not be written is written next time.
        }
    }
}

DeferredStateFile::DeferredStateFile(std::unique_ptr<SyncStateFile> file, Scheduler& scheduler)
    : file_(std::move(file)), queue_(scheduler) {}

void DeferredStateFile::write(const std::string& text) {
    {
        // Three quick writes A, B and C leave only C here: the first job writes it, the other two
        // find nothing and return.
        std::lock_guard lock(*mutex_);
        *latest_ = text;
    }
    queue_.post(
        [file = file_, latest = latest_, mutex = mutex_] {
            // Held through the write, so an older text never lands after a newer one.
            std::lock_guard lock(*mutex);
            if (!*latest) return;
            std::string text = std::move(**latest);
            // A moved-from optional still counts as set, so without the reset the next job would
            // write a leftover text.
            latest->reset();
            try {
                file->write(text);
            } catch (...) {
                // Written again by the next write unless a newer text came meanwhile.
                if (!*latest) *latest = std::move(text);
                throw;
            }
        },
        [this](const std::string& reason) {
            if (onFailure) onFailure(reason);
        });
}

DeferredSecrets::DeferredSecrets(std::shared_ptr<SecureStore> system, Scheduler& scheduler)
    : system_(std::move(system)), queue_(scheduler) {}

void DeferredSecrets::preload(const std::vector<std::string_view>& keys) {
    for (std::string_view key : keys) {
        std::optional<std::string> value;
        try {
            if (system_) value = system_->get(key);
        } catch (const SecureStoreError&) {
            value.reset();
        }
        // Locked only after the slow store read. A failed read is kept as an empty entry, so get()
        // does not ask the store again.
        std::lock_guard lock(mutex_);
        entries_.insert_or_assign(std::string(key), std::move(value));
    }
}

namespace {
// Keeps nothing: without any store the device id lasts for this run.
class NoStore : public SecureStore {
public:
    std::optional<std::string> get(std::string_view) override { return std::nullopt; }
    void set(std::string_view, std::string_view) override {}
    void remove(std::string_view) override {}
};
}  // namespace

void DeferredSecrets::preloadDeviceId() {
    NoStore none;
    std::string id = deviceIdFrom(system_ ? *system_ : static_cast<SecureStore&>(none));
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(std::string(kDeviceIdEntry), std::move(id));
}

std::optional<std::string> DeferredSecrets::get(std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    }
    // preload() locks the mutex itself, so the lock above must be released first. It leaves an
    // entry even for a missing key, so the lookup below finds one.
    preload({key});
    std::lock_guard lock(mutex_);
    return entries_.find(key)->second;
}

void DeferredSecrets::set(std::string_view key, std::string_view value) {
    write(key, std::string(value));
}

void DeferredSecrets::remove(std::string_view key) {
    write(key, std::nullopt);
}

void DeferredSecrets::write(std::string_view key, std::optional<std::string> value) {
    {
        std::lock_guard lock(mutex_);
        // Removal stores an empty value instead of erasing; otherwise the next get() would miss
        // and could read the old secret back before the queued removal ran.
        entries_.insert_or_assign(std::string(key), value);
    }
    if (!system_) {
        if (value && !*memoryOnly_) {
            *memoryOnly_ = true;
            if (onMemoryOnly) onMemoryOnly();
        }
        return;
    }
    queue_.post(
        [system = system_, key = std::string(key), value = std::move(value)] {
            if (value)
                system->set(key, *value);
            else
                system->remove(key);
        },
        [this, memoryOnly = memoryOnly_](const std::string&) {
            *memoryOnly = true;
            if (onMemoryOnly) onMemoryOnly();
        });
}

}  // namespace medora
