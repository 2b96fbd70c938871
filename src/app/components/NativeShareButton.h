#pragma once

#include "app/components/SheetButton.h"
#include "platform/UrlOpener.h"

#include <functional>
#include <QImage>
#include <QString>
#include <string>

namespace caldrix {

// Hands the PNG file at path to another application; whether it was handed
// over. failed runs when no application took it.
using ShareHandoff = std::function<bool(const std::string &path, HandOffFailed failed)>;

// The "Share" button of the image sheets. Linux has no share picker: a click
// writes the current image as a new PNG (0600) named fileName in the shared
// images' folder (SharedImages::folder, made 0700; the file stays after the
// program ends) and hands it to an application the user picks (the portal's
// chooser, else the desktop's handler); when none takes it, a note by the
// button says so. The sheet shows it only while its image exists. It is a
// bordered sheet button like the sheet's others, with symbol before its title
// when the others carry one.
class NativeShareButton : public SheetButton {
public:
    // handoff: openFileWithChooser on the session bus unless a test gives one.
    NativeShareButton(QImage image, QString fileName, QWidget *parent = nullptr, ShareHandoff handoff = {},
                      std::string symbol = {});

    // The hosting sheet's update: the image the next click shares, and the
    // title again in the current language.
    void setImage(QImage image);
    const QImage &image() const { return m_image; }

    // What a click does; whether the file was written and handed over.
    bool share();

private:
    QImage m_image;
    QString m_fileName;
    ShareHandoff m_handoff;
};

} // namespace caldrix
