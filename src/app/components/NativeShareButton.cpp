/*
 * Turns an image into a PNG file on disk and passes its path to another application. A click runs
 * share(), which encodes the image held at that moment, makes sure the folder exists, writes the
 * bytes under an unused name and calls the hand-off function stored at construction. A failure
 * while making the folder or the file ends in a note by the button; once a path exists, the
 * hand-off decides the result.
 */
#include "app/components/NativeShareButton.h"

#include "app/components/HandOffNote.h"
#include "app/components/ImageExport.h"
#include "app/text/AppLocalization.h"
#include "core/base/AtomicFile.h"
#include "core/base/FileDescriptor.h"
#include "core/base/SharedImages.h"
#include "core/base/SystemText.h"
#include "platform/FileHandoff.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <QFileInfo>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace caldrix {

namespace {

QString shareTitle() {
    return QString::fromStdString(AppLocalization::shared().text("Share"));
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped: of 10 bytes
// with 4 taken, data moves on by 4 and left becomes 6. A call interrupted by a signal is repeated;
// any other error, or 0 bytes taken, counts as failure.
bool writeAll(int descriptor, const QByteArray &bytes) {
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(descriptor, data, static_cast<std::size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// A new file in folder: name, else "stem-2.png", "stem-3.png" …, created
// exclusively so that nothing planted there is followed or overwritten.
std::optional<std::string> writeNewFile(const std::string &folder, const QString &name, const QByteArray &bytes) {
    QFileInfo info(name);
    // Only the last extension is split off, so the number goes before it: "a.b.png" is followed by
    // "a.b-2.png".
    std::string stem = info.completeBaseName().toStdString();
    std::string suffix = info.suffix().isEmpty() ? std::string() : "." + info.suffix().toStdString();
    constexpr int attempts = 1000;
    for (int number = 1; number <= attempts; ++number) {
        std::string path = folder + "/" + stem + (number == 1 ? std::string() : "-" + std::to_string(number)) + suffix;
        FileDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (file.get() < 0) {
            // Only a taken name leads to the next number. Any other error, such as a folder that
            // can't be written to, would recur for each name, so it ends the search.
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        if (!writeAll(file.get(), bytes)) {
            // Removes the partly written file, so no truncated image keeps the name.
            unlink(path.c_str());
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

} // namespace

NativeShareButton::NativeShareButton(QImage image, QString fileName, QWidget *parent, ShareHandoff handoff,
                                     std::string symbol)
    : SheetButton(Look::bordered, Size::regular, std::move(symbol), parent), m_image(std::move(image)),
      m_fileName(std::move(fileName)),
      m_handoff(handoff ? std::move(handoff) : ShareHandoff([](const std::string &path, HandOffFailed failed) {
          return openFileWithChooser(path, std::nullopt, std::move(failed));
      })) {
    setText(shareTitle());
    connect(this, &QPushButton::clicked, this, [this] { share(); });
}

void NativeShareButton::setImage(QImage image) {
    m_image = std::move(image);
    setText(shareTitle());
}

bool NativeShareButton::share() {
    QByteArray bytes = ImageExport::png(m_image);
    // An image that gives no PNG bytes ends here, before any folder or file is made and without a
    // note.
    if (bytes.isEmpty())
        return false;
    std::optional<std::string> folder = SharedImages::folder();
    std::optional<std::string> path;
    int error = ENOENT; // no cache folder: no home known
    if (folder) {
        try {
            atomicFile::createFolders(*folder);
            path = writeNewFile(*folder, m_fileName, bytes);
            error = errno;
        } catch (const std::system_error &failure) {
            error = failure.code().value();
        }
    }
    if (!path) {
        // As Save PNG beside it does: a click that did nothing says why.
        handOffNote(this, [error] {
            return lookedUp("Could not share the image:") + ' ' + QString::fromStdString(errorText(error));
        })();
        return false;
    }
    return m_handoff(*path, handOffNote(this, noImageHandlerNote));
}

} // namespace caldrix
