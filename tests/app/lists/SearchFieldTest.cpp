/*
 * Tests the search field that storeSearchField binds to a store: text goes from the field to the
 * store and back, and a growing request counter in the store moves the focus into the field. Each
 * focus test first puts the focus on a second line edit, so that a move, or none, can be seen. The
 * window has to be active before focus is checked, which is why the tests call showWindow() first.
 * The last test writes pictures of the field at rest, inset and focused.
 */
#include "app/components/SearchField.h"

#include "app/components/Buttons.h"
#include "app/lists/views/StoreLinks.h"
#include "EventLoop.h"
#include "ListFixtures.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace caldrix::lists {
namespace {

// A shown, active window holding a field and another focusable widget.
class SearchFieldTest : public ::testing::Test {
protected:
    SearchField *addField(bool inset = false) {
        auto *field = storeSearchField(store, "Search all sources", inset);
        column->addWidget(field);
        return field;
    }

    // QApplication reports a focus widget only while a window of the application is active, so the
    // tests wait for that instead of assuming it.
    void showWindow() {
        host.resize(420, 120);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return host.isActiveWindow(); }));
    }

    // The line edit inserts the event's text, so the key code may be the same for any text.
    // sendEvent() delivers at once, and the result can be checked on the next line.
    static void type(QWidget *target, const QString &text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }

    StoreHarness harness;
    CaldrixStore &store = *harness.store;
    // The order of these members matters: the column needs the host, and the other line edit is
    // put into the column as it is made. The host goes before the harness, taking its fields with
    // it while the store still exists.
    Backdrop host{Palette::card};
    QVBoxLayout *column = new QVBoxLayout(&host);
    QLineEdit *elsewhere = [this] {
        auto *other = new QLineEdit;
        column->addWidget(other);
        return other;
    }();
};

TEST_F(SearchFieldTest, ClearButtonFollowsTheTextAndClearingKeepsTheFocus) {
    SearchField *field = addField();
    showWindow();
    EXPECT_EQ(field->lineEdit()->placeholderText(), "Search all sources");
    EXPECT_EQ(field->lineEdit()->accessibleName(), "Search all sources");
    // isHidden() asks about the button's own state, whether or not its window is on screen.
    EXPECT_TRUE(field->clearButton()->isHidden());

    field->lineEdit()->setFocus();
    type(field->lineEdit(), "v");
    EXPECT_EQ(store.search.get(), "v");
    EXPECT_FALSE(field->clearButton()->isHidden());
    EXPECT_EQ(field->clearButton()->accessibleName(), "Clear search");
    EXPECT_EQ(field->clearButton()->cursor().shape(), Qt::PointingHandCursor);

    // With the focus elsewhere, and click() not moving it by itself, the focus found in the field
    // afterwards comes from clearing.
    elsewhere->setFocus();
    field->clearButton()->click();
    EXPECT_EQ(store.search.get(), "");
    EXPECT_EQ(field->lineEdit()->text(), "");
    EXPECT_TRUE(field->clearButton()->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), field->lineEdit());

    // The text is the store's: a change there shows here, untrimmed.
    store.setSearch(" vite ");
    EXPECT_EQ(field->lineEdit()->text(), " vite ");
    EXPECT_FALSE(field->clearButton()->isHidden());
}

TEST_F(SearchFieldTest, FocusFollowsTheSearchCommand) {
    SearchField *field = addField();
    showWindow();
    elsewhere->setFocus();
    store.setSearchFocusRequest(0);
    EXPECT_EQ(QApplication::focusWidget(), elsewhere) << "a counter of 0 moves nothing";

    // The focus is taken away before each press, so the second one shows that a further count acts
    // again and not only the first.
    for (int press : {1, 2}) {
        SCOPED_TRACE(press);
        elsewhere->setFocus();
        store.setSearchFocusRequest(press);
        EXPECT_EQ(QApplication::focusWidget(), field->lineEdit());
    }
}

TEST_F(SearchFieldTest, AFieldShownAfterTheCommandTakesTheFocus) {
    store.setSearchFocusRequest(2);
    showWindow();
    elsewhere->setFocus();
    SearchField *field = addField();
    // Qt shows a widget added to a visible window's layout later, from the event loop; the call
    // makes it happen now. The request from before the field existed must still count then.
    field->show();
    EXPECT_EQ(QApplication::focusWidget(), field->lineEdit());
}

TEST_F(SearchFieldTest, AFieldShownBeforeTheCommandLeavesTheFocus) {
    showWindow();
    elsewhere->setFocus();
    SearchField *field = addField();
    field->show();
    // The counterpart to the test above: without a request, merely appearing must not take the
    // focus from what the user is in.
    EXPECT_EQ(QApplication::focusWidget(), elsewhere);
}

TEST_F(SearchFieldTest, BordersAtRestAndFocused) {
    SearchField *plain = addField(false);
    SearchField *inset = addField(true);
    showWindow();
    elsewhere->setFocus();
    EXPECT_EQ(inset->borderColor().alpha(), 0);
    EXPECT_EQ(plain->borderColor(), Palette::withOpacity(Palette::primary.in(plain), 0.1));
    EXPECT_EQ(inset->fillColor(), Palette::canvas.in(inset));
    EXPECT_EQ(plain->fillColor(), Palette::card.in(plain));
    // Focusing one field takes the focus from the other, so each colour is read while its own
    // field has it.
    for (SearchField *field : {plain, inset}) {
        field->lineEdit()->setFocus();
        EXPECT_EQ(field->borderColor(), Palette::withOpacity(Palette::orange.in(field), 0.6));
    }
}

TEST_F(SearchFieldTest, Pictures) {
    struct Case {
        const char *name;
        bool inset;
        bool focused;
        std::string text;
    };
    const Case cases[] = {
        {"search-rest", false, false, ""},
        {"search-inset", true, false, ""},
        {"search-focused", false, true, "vite"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.setSearch(c.text);
        // The background is the opposite of the field's own fill: an inset field is canvas on a
        // card, a plain one is card on canvas.
        Backdrop card(c.inset ? Palette::card : Palette::canvas);
        auto *row = new QVBoxLayout(&card);
        row->setContentsMargins(16, 16, 16, 16);
        SearchField *field = storeSearchField(store, "Search servers, projects or ports", c.inset);
        row->addWidget(field);
        card.resize(360, row->sizeHint().height());
        // Only an active window has a focused field.
        if (c.focused) {
            card.show();
            card.activateWindow();
            ASSERT_TRUE(waitUntil([&] { return card.isActiveWindow(); }));
            field->lineEdit()->setFocus();
        }
        writePictures(card, c.name);
    }
}

} // namespace
} // namespace caldrix::lists
