/*
 * Reads and writes one module's settings through a ReadJob and a ProfileWriteJob that share
 * blocks_. Each call replaces the previous job of its kind and reports through done, as a Read or
 * Written built from the job's result. stop ends whichever job is still running and returns what
 * the write job had sent.
 */
#include "accuracy/ModuleSettings.h"

#include "jobs/ModuleJobs.h"
#include "jobs/ProfileWriteJob.h"

namespace velt::accuracy {
namespace {

std::vector<SettingValue> writtenOf(const jobs::ProfileWriteJob& job, const jobs::ProfileWriteJob::Result& r)
{
    // What counts as written is the first r.confirmed writes of the job, plus the one that was cut
    // short unless it was refused. For example, with 3 writes and 2 confirmed, a cut third write
    // makes all 3 listed.
    std::vector<SettingValue> out(job.writes().begin(),
                                  job.writes().begin() + static_cast<std::ptrdiff_t>(r.confirmed));
    if (r.cut && !r.refused) out.push_back(*r.cut);
    return out;
}

} // namespace

ModuleSettings::ModuleSettings(engine::TransactionEngine& engine, std::uint8_t address)
    : engine_(engine), address_(address)
{
}

ModuleSettings::~ModuleSettings() = default;

void ModuleSettings::read(std::vector<SettingValue> wanted, std::function<void(const Read&)> done)
{
    // Assigning a new job destroys any earlier read job.
    readJob_ = std::make_unique<jobs::ReadJob>(engine_, address_, jobs::readItemsFor(wanted), blocks_);
    readJob_->start({}, [this, done = std::move(done)](const jobs::ReadJob::Result& r) {
        Read read{r.values, r.unreadable, std::nullopt};
        if (r.failure) read.failure = r.failure->failure;
        done(read);
    });
}

void ModuleSettings::write(const std::vector<SettingValue>& wanted, const std::vector<SettingValue>& moduleValues,
                           std::function<void(const Written&)> done)
{
    const profile::ApplyPlan plan = profile::planApply(wanted, &moduleValues, {});
    jobs::ProfileWriteJob::Options options;
    options.at.address = address_;
    options.readBack = jobs::ProfileWriteJob::ReadBack::AtEnd;
    writeJob_ = std::make_unique<jobs::ProfileWriteJob>(engine_, blocks_, plan, options);
    writeJob_->start({}, [this, done = std::move(done)](const jobs::ProfileWriteJob::Result& r) {
        Written w;
        // writeJob_ is the job that reports here, since a new write would replace it only after
        // this one's result.
        w.written = writtenOf(*writeJob_, r);
        if (r.failure) w.failure = r.failure->failure;
        w.mismatches = r.mismatches;
        done(w);
    });
}

std::vector<SettingValue> ModuleSettings::stop()
{
    // A stopped read yields nothing; only a running write job returns what it wrote so far.
    if (readJob_ && readJob_->running()) readJob_->stop();
    if (!writeJob_ || !writeJob_->running()) return {};
    const auto r = writeJob_->stop();
    return writtenOf(*writeJob_, r);
}

} // namespace velt::accuracy
