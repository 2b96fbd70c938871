#pragma once

#include "core/storage/StorageRecords.h"

#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

class MetricFigure;
class PaletteLabel;

// The deepest level of the storage map: one size category of one project,
// its icon, name and size, what it holds, and its cleanup candidates in the
// project's order, each with its path inside the project and its size.
// Below them a divider and the project's actions, which the map hands in.
class StorageCategoryDetail : public QWidget {
public:
    // Takes ownership of actions.
    StorageCategoryDetail(const StorageProject &project, StorageBucket bucket, QWidget *actions,
                          QWidget *parent = nullptr);

    // The project's candidates in bucket, in its order.
    static std::vector<StorageCandidate> candidates(const StorageProject &project, StorageBucket bucket);
    // English: what the candidates of bucket are, and what it says without any.
    static std::string explanation(StorageBucket bucket);
    static std::string noCandidatesMessage(StorageBucket bucket);
    // The header icon's symbol.
    static std::string symbol(StorageBucket bucket);

    StorageBucket bucket() const { return m_bucket; }
    // What the header and the line below it say, and each candidate row's
    // path and size, as shown.
    QString sizeText() const;
    QString message() const;
    struct RowTexts {
        QString path;
        QString size;
    };
    std::vector<RowTexts> rows() const;
    QWidget *actions() const { return m_actions; }

private:
    void retranslate();

    StorageProject m_project;
    StorageBucket m_bucket;
    std::vector<StorageCandidate> m_candidates;
    PaletteLabel *m_title;                                         // Owned, as a child.
    MetricFigure *m_size;                                          // Owned, as a child.
    PaletteLabel *m_message;                                       // Owned, as a child.
    std::vector<std::pair<PaletteLabel *, MetricFigure *>> m_rows; // Owned, as children: path and size.
    QWidget *m_actions;                                            // Owned, as a child.
};

} // namespace caldrix
