#pragma once

#include "ScopedEnv.h"
#include "TempDir.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>

namespace vst::test {

// True when rclone is on PATH; tests skip otherwise.
bool RcloneInstalled();

// `rclone serve webdav` or `rclone serve sftp` on 127.0.0.1 with user "u" and password
// "p", serving a folder of its own, and a temporary rclone configuration (RCLONE_CONFIG)
// whose remote "offsite" reaches it; "wrongpass" reaches it with a wrong password. While it
// lives, the product's rclone deadlines are four times as long (VST_RCLONE_TIME_SCALE): a
// local server on a loaded test machine answers slower than a real remote may.
class RcloneServer {
public:
    enum class Kind { Webdav, Sftp };
    explicit RcloneServer(Kind kind);
    ~RcloneServer();
    RcloneServer(const RcloneServer&) = delete;
    RcloneServer& operator=(const RcloneServer&) = delete;

    // The folder the server serves: the remote's root.
    const std::filesystem::path& Root() const { return root_; }
    // Kills the server at once; Start brings it back on the same port.
    void Kill();
    void Start();

private:
    bool Launch();
    void WriteConfig() const;

    Kind kind_;
    ScopedEnv timeScale_{"VST_RCLONE_TIME_SCALE", "4"};
    TempDir dir_;
    std::filesystem::path root_;
    int port_ = 0;
    std::unique_ptr<QProcess> server_;
    QByteArray savedConfig_;
};

// The bytes of an rclone object (rclone cat); ok false when it cannot be read.
struct CatResult {
    bool ok = false;
    std::string bytes;
};
CatResult RcloneCat(const std::string& object);

} // namespace vst::test
