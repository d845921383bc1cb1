#pragma once

#include <filesystem>

namespace tilio {

// The user's folders, laid out as on the original platform under one home
// folder: ~/Library/{Application Support,Caches,Preferences,Logs}.
class UserFolders {
public:
    explicit UserFolders(std::filesystem::path home) : home_(std::move(home)) {}

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path library() const { return home_ / "Library"; }
    std::filesystem::path applicationSupport() const { return library() / "Application Support"; }
    std::filesystem::path caches() const { return library() / "Caches"; }
    std::filesystem::path preferences() const { return library() / "Preferences"; }
    std::filesystem::path logs() const { return library() / "Logs"; }
    std::filesystem::path applications() const { return home_ / "Applications"; }

    // $HOME (else the password database) unless a test or the program set another.
    static const UserFolders& current();
    static void setCurrent(const std::filesystem::path& home);

private:
    std::filesystem::path home_;
};

}  // namespace tilio
