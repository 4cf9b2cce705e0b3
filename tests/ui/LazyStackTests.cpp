#include <gtest/gtest.h>

#include "support/HostedView.h"

namespace qv {
namespace {

// A cell of a given width that counts its builds.
struct Cell {
    std::string label;
    double width = 50;
    int* builds = nullptr;
    bool operator==(const Cell&) const = default;
    static Node build(const Cell& c) {
        ++*c.builds;
        return Text(c.label)->frame(c.width, 20);
    }
};

// A row of 100 cells 50 wide in a scroll view 200 wide: four cells in sight at a time. Its cells
// are kept, as a view keeps the chips it built, and made again only when they change.
class LazyStackTest : public testing::HostedView {
  protected:
    int builds = 0;
    std::vector<Cell> cells;
    std::vector<Node> nodes;
    std::shared_ptr<ScrollController> scroller = std::make_shared<ScrollController>();

    void SetUp() override {
        for (int i = 0; i < 100; ++i) cells.push_back({"c" + std::to_string(i), 50, &builds});
        for (const Cell& c : cells) nodes.push_back(node(c));
        present(std::make_shared<ClosureView>([this] {
                    return ScrollView(Axis::horizontal,
                                      LazyHStack(VerticalAlignment::center, 0,
                                                 std::make_shared<const std::vector<Node>>(nodes)),
                                      {.controller = scroller});
                }),
                {200, 20});
    }
    static Node node(const Cell& c) { return Memo(Cell(c), &Cell::build)->id(c.label); }
    void change(size_t i, std::string label, double width) {
        cells[i].label = std::move(label);
        cells[i].width = width;
        nodes[i] = node(cells[i]);
    }
    void update() {
        host->setNeedsUpdate();
        rt.runUntilIdle();
    }
    // The texts drawn, left to right, with the middle of each.
    std::vector<std::pair<std::string, double>> drawn() const {
        std::vector<std::pair<std::string, double>> out;
        for (const DrawOp* op : list().texts()) out.emplace_back(op->joinedText(), op->frame.midX());
        return out;
    }
};

TEST_F(LazyStackTest, OnlyWhatIsInSightOrChangedIsBuiltAndAChildChangedOutOfSightShowsWhenScrolledTo) {
    // The first layout measures every cell and draws the four in sight.
    EXPECT_EQ(drawn(), (std::vector<std::pair<std::string, double>>{
                           {"c0", 25}, {"c1", 75}, {"c2", 125}, {"c3", 175}}));
    builds = 0;
    update();
    EXPECT_EQ(builds, 0);

    // A cell far out of sight turns wider: it alone is built, to be measured; nothing drawn moves.
    change(50, "wide", 120);
    update();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(drawn().front(), (std::pair<std::string, double>{"c0", 25}));

    // Scrolled to, it shows as it is now, and the cell after it stands after its new width.
    builds = 0;
    scroller->scrollToOffset(2500);
    update();
    EXPECT_EQ(drawn(),
              (std::vector<std::pair<std::string, double>>{{"wide", 60}, {"c51", 145}, {"c52", 195}}));
    EXPECT_EQ(builds, 3);

    // The first cell goes: the row moves up by one, and only the cell coming into sight is built.
    builds = 0;
    scroller->scrollToOffset(0);
    update();
    builds = 0;
    cells.erase(cells.begin());
    nodes.erase(nodes.begin());
    update();
    EXPECT_EQ(drawn(), (std::vector<std::pair<std::string, double>>{
                           {"c1", 25}, {"c2", 75}, {"c3", 125}, {"c4", 175}}));
    EXPECT_EQ(builds, 1);
}

TEST_F(LazyStackTest, ACellGoneInSightMovesTheOthersUpAndKeepsTheirState) {
    // The second cell goes as one far out of sight turns wider: those after it in sight move up
    // unbuilt, the one coming into sight and the wider one alone are built.
    builds = 0;
    cells.erase(cells.begin() + 1);
    nodes.erase(nodes.begin() + 1);
    change(60, "wide", 120);
    update();
    EXPECT_EQ(drawn(), (std::vector<std::pair<std::string, double>>{
                           {"c0", 25}, {"c2", 75}, {"c3", 125}, {"c4", 175}}));
    EXPECT_EQ(builds, 2);
}

}  // namespace
}  // namespace qv
