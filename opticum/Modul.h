#pragma once

#include "BurnEngine.h"
#include "VarList.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace opticum {

// One burning job: burns the run's new archive as a file of an ISO track, adding to
// what the disc holds, and answers through Sys_cod_status and Sys_text_status. It is
// carried on by the drive's events, which arrive on the engine's thread.
class TModul : private DriveEvents, private EngineEvents {
public:
    // Set-up: with burning on, connects to the engine and to the chosen drive. A failure
    // is the job's answer at once.
    TModul(vst::TVarList& vars, const EngineFactory& connect);
    // Release: disconnects from the drive and the engine.
    ~TModul() override;
    TModul(const TModul&) = delete;
    TModul& operator=(const TModul&) = delete;

    // Asks the drive for its disc, or answers at once when burning is off.
    void Start();
    // True once the answer is in the variables; safe from any thread.
    bool IsFinished() const { return Finished.load(std::memory_order_acquire); }

private:
    void DiscInfoArrived(const std::optional<DiscInfo>& info) override;
    void EraseDone(bool success) override;
    void ImportDone(std::shared_ptr<IsoFolder> rootFolder, int result) override;
    void BurnDone(int result) override;
    void FileSelImage(std::string& fileName) override;

    void CheckSpaceAndGoOn();
    void BuildAndBurn(std::shared_ptr<IsoFolder> rootFolder);
    int ChosenSpeed();
    // After an erase or a burn; a failure to load the disc again changes no answer.
    void ReloadDisc();
    // Runs a step; an error it raises ends the job with the error's message.
    template <typename Step> void Guarded(Step step);
    // Writes the answer, then marks the job finished.
    void Finish(const QString& code, const QString& text);
    void Fail(const QString& text);
    QString Var(const QString& name) const;

    vst::TVarList& Vars;
    const bool Enabled;
    std::unique_ptr<BurnEngine> Engine;
    std::atomic<bool> Finished{false};
    std::vector<std::shared_ptr<BurnDrive>> Drives;
    std::shared_ptr<BurnDrive> Drive;
    std::shared_ptr<IsoFolder> RootFolder;
    IsoTrack Track;
    std::vector<std::int64_t> DiscTracks;
    std::int64_t FreeBytes = 0;
    std::int64_t UsedBytes = 0;
    std::int64_t ArchiveSize = 0;
    std::string ImageFileName;
};

} // namespace opticum
