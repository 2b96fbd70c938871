#pragma once

#include <QWidget>
#include <string>
#include <string_view>

namespace caldrix {

class MetricDisclosureStyle;

// The two help panels of the "Whole disk" scope, as the content a
// MetricHelpPanel stacks: what the disk's figures mean, and why some
// folders cannot be read. Every text is English, looked up when drawn.
namespace WholeDiskHelp {

// "Your disk, made simple": title, two paragraphs, a collapsed disclosure
// on why the map does not add up to the used space, and a note.
QWidget *sizeHelp();
// "Some folders are locked": title, two paragraphs and a note. name is the
// program's name in the middle sentence; empty: "this app".
QWidget *accessHelp(std::string_view name);

// The middle sentence of the access help, in English.
std::string accessSentence(std::string_view name);

// The disclosure of a size panel.
MetricDisclosureStyle *disclosure(QWidget *sizeHelp);

} // namespace WholeDiskHelp

} // namespace caldrix
