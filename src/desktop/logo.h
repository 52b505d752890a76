#pragma once
// The optional logo files "logo.png" and "logo.ico" beside the program, and their uses:
// window icon, header logo and tray image.
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace orvane::desktop {

using LogoFolders = std::vector<std::filesystem::path>;

// Where logo files are looked for, in order: the "resources" folder beside the executable,
// then the executable's own folder (a compiled program's code lives there too).
LogoFolders logo_folders(const std::filesystem::path& exe_dir);

// The first folder's file of that name, or nothing.
std::optional<std::filesystem::path> _get_logo_path(const LogoFolders& folders,
                                                    const std::string& filename);

// "logo.png" scaled to `size` with smooth filtering, or nothing when missing or unreadable.
std::optional<QPixmap> load_logo_image(const LogoFolders& folders, QSize size = {36, 36});

// "logo.ico" when it loads; else "logo.png" at 32 x 32, which also becomes the default icon
// of every later window; else the toolkit's default icon. Never reports a failure.
void set_window_icon(QWidget* window, const LogoFolders& folders);

// The tray's fallback image: a dark square with a blue disc, 64 x 64.
QImage generated_tray_image();
// "logo.png" as RGBA scaled to 64 x 64, or the generated image.
QImage tray_image(const LogoFolders& folders);

}  // namespace orvane::desktop
