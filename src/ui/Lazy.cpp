// Lazy stacks: rows of many children of which only those in sight are built. What the last layout
// kept of each child (its element, the memo its size is the size of, and that size) answers for
// the child unbuilt while the memo is the same element; placing builds and places only the
// children whose places meet the clips around the stack. The others keep no record and no state,
// and are touched only as entries of one array, so that a row of thousands costs what its changes
// and the children in sight do.
#include <algorithm>
#include <unordered_map>

#include "ui/LayoutRules.h"

namespace qv {

namespace {

using Kind = Element::Kind;
using Mod = Element::Mod;
using layout::alignOffset;
using layout::along;
using layout::zIndexOf;

// The memo whose size a child answers with: under modifiers that answer with their content's size
// for the very proposal they are given and leave the environment as it is. None otherwise.
const Node* sizingMemo(const Node& child) {
    const Node* n = &child;
    while ((*n)->kind == Kind::modifier) {
        switch ((*n)->mod) {
            case Mod::background:
            case Mod::overlay:
            case Mod::opacity:
            case Mod::scale:
            case Mod::offset:
            case Mod::zIndex:
            case Mod::clip:
            case Mod::shadow:
            case Mod::help:
            case Mod::contentShape:
            case Mod::hitTesting:
            case Mod::hover:
            case Mod::tap:
            case Mod::rightClick:
            case Mod::contextMenu:
            case Mod::drag:
            case Mod::appear:
            case Mod::disappear:
            case Mod::frameReport:
            case Mod::animation:
            case Mod::id:
            case Mod::rotation:
            case Mod::focusable:
            case Mod::cursor:
            case Mod::accessibility:
                n = &(*n)->children[0];
                break;
            case Mod::frame:
            case Mod::flexFrame:
            case Mod::padding:
            case Mod::fixedSize:
            case Mod::environment:
            case Mod::disabled:
                return nullptr;
        }
    }
    return (*n)->kind == Kind::memo ? n : nullptr;
}

// The record of that memo in a resolved child, when it keeps one.
MemoRecord* recordIn(const RNode* n, const Element* memo) {
    while (n && n->el->kind == Kind::modifier && !n->kids.empty()) n = n->kids[0].get();
    return n && n->el.get() == memo ? n->memo : nullptr;
}

// Whether the child at `at`, built in the last layout, still stands as it was: its state may
// have changed since (out of sight, it kept none).
bool builtStands(const LazyRecord& kept, size_t at, const LazyRecord::Child& c, const Environment& env) {
    auto r = std::lower_bound(kept.built.begin(), kept.built.end(), at,
                              [](const auto& entry, size_t place) { return entry.first < place; });
    return r != kept.built.end() && r->first == at && !r->second->dirty &&
           r->second->inputs == c.memo->extras().memo && r->second->env == env;
}

// A few children taken out of the row the record kept, the others the same elements in the same
// order: the entries of those gone are taken out of it, so that the rest stand at their own places
// again. A guess wrong costs only the reuse of the children it misplaced, which are found by their
// elements as after any change.
void dropGone(LazyRecord& kept, const std::vector<Node>& elements) {
    auto& before = kept.children;
    const size_t gone = before.size() - elements.size();
    // The places of the entries gone, ascending: a few, so that nothing the size of the row is
    // allocated at each layout.
    std::vector<size_t> dropped;
    dropped.reserve(gone);
    size_t j = 0;
    for (size_t i = 0; i < elements.size() && dropped.size() < gone; ++i, ++j) {
        for (size_t d = 1; before[j].element != elements[i] && d <= gone - dropped.size(); ++d) {
            if (before[j + d].element != elements[i]) continue;
            for (size_t k = j; k < j + d; ++k) dropped.push_back(k);
            j += d;
        }
    }
    for (size_t k = before.size() - (gone - dropped.size()); k < before.size(); ++k) dropped.push_back(k);
    size_t to = dropped.front();
    size_t next = 0;
    for (size_t k = to; k < before.size(); ++k) {
        if (next < dropped.size() && dropped[next] == k) {
            ++next;
            continue;
        }
        before[to] = std::move(before[k]);
        kept.sizes[to] = kept.sizes[k];
        ++to;
    }
    before.resize(to);
    kept.sizes.resize(to);
    std::erase_if(kept.built, [&](const auto& entry) {
        return std::binary_search(dropped.begin(), dropped.end(), entry.first);
    });
    for (auto& entry : kept.built)
        entry.first -= static_cast<size_t>(std::lower_bound(dropped.begin(), dropped.end(), entry.first) -
                                           dropped.begin());
}

}  // namespace

void LayoutPass::prepareLazy(RNode& n) {
    const Element& e = *n.el;
    const std::vector<Node>& elements = layout::lazyChildrenOf(e);
    const size_t count = elements.size();
    n.lazy = std::make_unique<LazyChildren>();
    LazyChildren& lz = *n.lazy;
    lz.entryOf.assign(count, 0);
    // Written in full by measuring and placing before they are read.
    lz.sizes.resize(count);
    lz.starts.resize(count);
    // Inside a memo, or where the host keeps nothing, every child is built to be measured.
    if (memoScope_ || !in_.memos || !in_.lazies) {
        for (size_t i = 0; i < count; ++i) {
            const Node* memo = sizingMemo(elements[i]);
            lz.add(i).memo = memo ? memo->get() : nullptr;
        }
        return;
    }
    LazyRecord& kept = (*in_.lazies)[n.path()];
    lz.record = &kept;
    auto& before = kept.children;
    const bool standing = kept.placed == in_.layout - 1 && kept.env == n.env;
    if (standing && before.size() > count && kept.sizes.size() == before.size()) dropGone(kept, elements);

    // The kept children are found by their elements, mostly in the same order with a few gone or
    // new: the next two places are looked at first. A child whose element changed is found by its
    // memo there, else in an index of them all. Most such children are new (a chip whose content
    // changed): the index is made only once a few were not found nearby, as after a reorder, so
    // that one change in a long row costs no walk of the row.
    constexpr size_t kMissesBeforeIndex = 3;
    std::unordered_map<const Element*, size_t> byMemo;
    size_t misses = 0;
    size_t next = 0;
    auto nearby = [&](auto matches) -> std::optional<size_t> {
        for (size_t j = next; j < std::min(next + 2, before.size()); ++j) {
            if (matches(before[j])) return j;
        }
        return std::nullopt;
    };
    auto byElement = [&](const Element* element) {
        return nearby([element](const LazyRecord::Child& c) { return c.element.get() == element; });
    };
    auto keep = [&](LazyChildren::Child& child, size_t j) {
        child.kept = &before[j];
        child.keptSize = kept.sizes[j];
    };
    // Every child taken over from the entry at its own place, as when a few chips of a row changed
    // where they stand: the record is then written over where it stands (keepLazy).
    lz.aligned = standing && before.size() == count && kept.sizes.size() == count;
    for (size_t i = 0; i < count; ++i) {
        const Node& element = elements[i];
        // The same element at the same place, the usual case, is looked at first: kept, sized and
        // unbuilt, it is the record's entry and needs none of its own.
        if (lz.aligned && before[i].element.get() == element.get()) {
            LazyRecord::Child& c = before[i];
            next = i + 1;
            if (c.sized && c.memo && !c.built) continue;
            LazyChildren::Child& child = lz.add(i);
            child.memo = c.memo;
            if (c.sized && c.memo && builtStands(kept, i, c, n.env)) keep(child, i);
            continue;
        }
        LazyChildren::Child& child = lz.add(i);
        std::optional<size_t> j = standing ? byElement(element.get()) : std::nullopt;
        if (j) {
            child.memo = before[*j].memo;
        } else {
            const Node* memo = sizingMemo(element);
            child.memo = memo ? memo->get() : nullptr;
            if (!memo || !standing) continue;
            const Element* m = memo->get();
            j = nearby([m](const LazyRecord::Child& c) { return c.memo == m; });
            if (!j) {
                if (byMemo.empty() && ++misses < kMissesBeforeIndex) continue;
                if (byMemo.empty()) {
                    for (size_t k = 0; k < before.size(); ++k) {
                        if (before[k].memo) byMemo.emplace(before[k].memo, k);
                    }
                }
                auto found = byMemo.find(m);
                if (found == byMemo.end()) continue;
                j = found->second;
            }
        }
        next = *j + 1;
        LazyRecord::Child& c = before[*j];
        if (!c.sized || !c.memo) continue;
        if (c.built && !builtStands(kept, *j, c, n.env)) continue;
        if (*j != i) lz.aligned = false;
        keep(child, *j);
    }
    // Taken over from elsewhere, every child has an entry of its own.
    if (!lz.aligned) {
        for (size_t i = 0; i < count; ++i) {
            if (!lz.entryOf[i]) lz.at(i);
        }
    }
}

namespace {

// The storage of the lazy stacks gone, which the next layout's fill again: a row of thousands
// would allocate and clear large blocks at every layout. A layout runs on one thread.
struct LazyStorage {
    std::vector<LazyChildren::Child> entries;
    std::vector<size_t> placeOf;
    std::vector<uint32_t> entryOf;
    std::vector<Size> sizes;
    std::vector<double> starts;
};
std::vector<LazyStorage>& spareStorage() {
    thread_local std::vector<LazyStorage> spare;
    return spare;
}

}  // namespace

LazyChildren::LazyChildren() {
    auto& spare = spareStorage();
    if (!spare.empty()) {
        LazyStorage& s = spare.back();
        entries = std::move(s.entries);
        placeOf = std::move(s.placeOf);
        entryOf = std::move(s.entryOf);
        sizes = std::move(s.sizes);
        starts = std::move(s.starts);
        spare.pop_back();
    }
}

LazyChildren::~LazyChildren() {
    // The children built to be measured point into the measuring pass's result: they go first.
    if (measuring) {
        for (Child& c : entries) c.measured.reset();
    }
    entries.clear();
    placeOf.clear();
    constexpr size_t kKeptStorages = 4;
    constexpr size_t kWorthKeeping = 64;
    auto& spare = spareStorage();
    if (entryOf.capacity() >= kWorthKeeping && spare.size() < kKeptStorages)
        spare.push_back({std::move(entries), std::move(placeOf), std::move(entryOf), std::move(sizes),
                         std::move(starts)});
}

LazyChildren::Child& LazyChildren::add(size_t i) {
    entries.emplace_back();
    placeOf.push_back(i);
    entryOf[i] = static_cast<uint32_t>(entries.size());
    return entries.back();
}

LazyChildren::Child& LazyChildren::at(size_t i) {
    if (Child* c = find(i)) return *c;
    LazyRecord::Child& c = record->children[i];
    Child& child = add(i);
    child.memo = c.memo;
    child.kept = &c;
    child.keptSize = record->sizes[i];
    return child;
}

const PathSegment* LayoutPass::lazyChildPath(const RNode& n, size_t i) {
    // As a stack's child: under its id, else its place.
    const Node& c = layout::lazyChildrenOf(*n.el)[i];
    if (c->kind == Kind::modifier && c->mod == Mod::id) {
        result_.pathTexts.push_back(c);
        return segment(n.segment, "/#", c->label);
    }
    return segment(n.segment, i);
}

const RNode* LayoutPass::lazyChild(const RNode& n, size_t i) {
    LazyChildren::Child& child = n.lazy->at(i);
    if (!child.resolved) {
        child.resolved = true;
        // Resolved by the pass that made the tree.
        LayoutPass& owner = *owner_;
        child.kid =
            owner.resolve(layout::lazyChildrenOf(*n.el)[i], owner.lazyChildPath(n, i), n.env, n.el->axis);
    }
    return child.kid.get();
}

const RNode* LayoutPass::measurableChild(const RNode& n, size_t i) {
    LazyChildren& lz = *n.lazy;
    LazyChildren::Child& child = lz.at(i);
    if (child.resolved) return child.kid.get();
    if (!child.measuredResolved) {
        child.measuredResolved = true;
        // Built as a measuring pass builds, so that measuring a child out of sight keeps nothing of
        // it alive: it is measured with the state it has, or its first.
        if (!lz.measuring) {
            lz.measuringResult = std::make_unique<LayoutResult>();
            lz.measuring.reset(new LayoutPass(in_, *lz.measuringResult, nullptr));
        }
        LayoutPass& pass = *lz.measuring;
        child.measured =
            pass.resolve(layout::lazyChildrenOf(*n.el)[i], pass.lazyChildPath(n, i), n.env, n.el->axis);
    }
    return child.measured.get();
}

Size LayoutPass::lazyChildSize(const RNode& n, size_t i, const ProposedSize& p) {
    LazyChildren& lz = *n.lazy;
    if (lz.record && lz.record->proposal == p) {
        const LazyChildren::Child* child = lz.find(i);
        if (!child) return lz.record->sizes[i];
        if (!child->resolved && child->kept) return child->keptSize;
    }
    const RNode* kid = measurableChild(n, i);
    return kid ? measure(*kid, p) : Size{0, 0};
}

void LayoutPass::placeLazy(const RNode& n, const Rect& frame, const Context& ctx, const ProposedSize& prop) {
    const Element& e = *n.el;
    LazyChildren& lz = *n.lazy;
    const Axis a = e.axis;
    const bool horizontal = a == Axis::horizontal;
    // Measuring found the sizes for this proposal already, unless it was given another.
    if (lz.proposal != prop) lazyStackSizes(n, prop);
    const size_t count = lz.size();
    double pos = horizontal ? frame.minX() : frame.minY();
    for (size_t i = 0; i < count; ++i) {
        lz.starts[i] = pos;
        pos += along(a, lz.sizes[i]) + e.spacing;
    }
    auto rectAt = [&](size_t i) {
        const Size s = lz.sizes[i];
        const double at = lz.starts[i];
        return horizontal
                   ? Rect{at, frame.minY() + alignOffset(e.alignment.vertical, frame.height(), s.height),
                          s.width, s.height}
                   : Rect{frame.minX() + alignOffset(e.alignment.horizontal, frame.width(), s.width), at,
                          s.width, s.height};
    };

    // A dry placement looks for ids: those of the children unbuilt stand where their places are.
    if (!out_) {
        for (size_t i = 0; i < count; ++i) {
            const Node& c = layout::lazyChildrenOf(e)[i];
            if (const LazyChildren::Child* child = lz.find(i); child && child->resolved) {
                if (child->kid) place(*child->kid, rectAt(i), ctx);
            } else if (c->kind == Kind::modifier && c->mod == Mod::id) {
                idFrames_[c->label] = ctx.map(rectAt(i));
            }
        }
        return;
    }

    // In sight: within every clip around the stack along its axis, widened by the overscan. Under a
    // rotation or a mirroring scale, everything counts as in sight.
    const double scale = horizontal ? ctx.sx : ctx.sy;
    const double origin = horizontal ? ctx.ox : ctx.oy;
    double lo = -kInfinity, hi = kInfinity;
    if (ctx.rotation == 0 && ctx.sx > 0 && ctx.sy > 0) {
        for (const Context::ClipLink* l = ctx.clips; l; l = l->outer) {
            const Rect& c = l->clip.rect;
            lo = std::max(lo, horizontal ? c.minX() : c.minY());
            hi = std::min(hi, horizontal ? c.maxX() : c.maxY());
        }
        lo -= e.extras().overscan * scale;
        hi += e.extras().overscan * scale;
    }
    auto start = [&](size_t i) { return origin + scale * lz.starts[i]; };
    auto end = [&](size_t i) { return origin + scale * (lz.starts[i] + along(a, lz.sizes[i])); };
    size_t first = 0, last = count;
    if (std::isfinite(lo) || std::isfinite(hi)) {
        // The places follow one another along the axis: the ones in sight are one run.
        size_t l = 0, h = count;
        while (l < h) {
            const size_t m = (l + h) / 2;
            if (end(m) <= lo) {
                l = m + 1;
            } else {
                h = m;
            }
        }
        first = l;
        last = first;
        while (last < count && start(last) < hi) ++last;
    }

    std::vector<size_t> shown;
    shown.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        if (lazyChild(n, i)) shown.push_back(i);
    }
    std::stable_sort(shown.begin(), shown.end(), [&](size_t x, size_t y) {
        return zIndexOf(*lz.find(x)->kid) < zIndexOf(*lz.find(y)->kid);
    });
    for (size_t i : shown) place(*lz.find(i)->kid, rectAt(i), ctx);
    keepLazy(n);
}

void LayoutPass::keepLazy(const RNode& n) {
    LazyChildren& lz = *n.lazy;
    if (!lz.record) return;
    LazyRecord& record = *lz.record;
    const size_t count = lz.size();
    const std::vector<Node>& elements = layout::lazyChildrenOf(*n.el);
    const bool sized = lz.proposal.has_value();
    std::vector<std::pair<size_t, std::shared_ptr<MemoRecord>>> built;
    // Each entry written as its child stands now; only the children built in this layout keep their
    // memos' records.
    auto write = [&](size_t i, LazyRecord::Child& c, const LazyChildren::Child* child) {
        if (c.element != elements[i]) c.element = elements[i];
        if (child) c.memo = child->memo;
        c.sized = sized;
        c.built = false;
        if (!child || !child->resolved) return;
        if (MemoRecord* r = recordIn(child->kid.get(), c.memo)) {
            c.built = true;
            built.emplace_back(i, r->shared_from_this());
        }
    };
    if (lz.aligned) {
        record.spare.clear();  // what it held goes now, as it would with a new record
        // Each entry is its own child's of the last layout, or one nothing was taken from: written
        // over where it stands. Sized again, a child with no entry of its own is its entry as it
        // was, and a long row costs a look at its changed and built children alone.
        if (sized) {
            for (const auto& entry : record.built) record.children[entry.first].built = false;
            for (size_t e = 0; e < lz.entries.size(); ++e) {
                const size_t i = lz.placeOf[e];
                write(i, record.children[i], &lz.entries[e]);
            }
            std::sort(built.begin(), built.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
        } else {
            for (size_t i = 0; i < count; ++i) write(i, record.children[i], lz.find(i));
        }
    } else {
        // Written over the storage of the children kept before last; an entry kept last time moves
        // over with its element rather than taking it again.
        std::vector<LazyRecord::Child> children = std::move(record.spare);
        children.clear();
        children.resize(count);
        for (size_t i = 0; i < count; ++i) {
            LazyRecord::Child& c = children[i];
            const LazyChildren::Child* child = lz.find(i);
            if (child->kept && child->kept->element) c = std::move(*child->kept);
            write(i, c, child);
        }
        record.spare = std::move(record.children);
        record.children = std::move(children);
    }
    record.sizes.assign(lz.sizes.begin(), lz.sizes.end());
    record.built = std::move(built);
    record.proposal = lz.proposal.value_or(ProposedSize{});
    record.env = n.env;
    record.placed = in_.layout;
}

}  // namespace qv
