#include "platform/x11/desktop/x11_client_stacking.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

namespace {

// How far below a child of the root a client is looked for: window managers put a client
// at most a frame, an inner parent and a decoration wrapper deep.
constexpr int kFrameDepth = 3;
// WM_STATE's state of a window the window manager let go of (ICCCM WithdrawnState).
constexpr std::uint32_t kWithdrawn = 0;

}  // namespace

std::optional<std::vector<xcb_window_t>> readClientStacking(X11Connection& connection) {
    connection.internAtoms(
        {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_SUPPORTING_WM_CHECK", "WM_STATE"});
    xcb_connection_t* c = connection.xcb();
    const xcb_window_t root = connection.root();
    const xcb_query_tree_cookie_t rootCookie = xcb_query_tree(c, root);
    PropertyRequest stackingRequest(connection, root, connection.atom("_NET_CLIENT_LIST_STACKING"));
    PropertyRequest listRequest(connection, root, connection.atom("_NET_CLIENT_LIST"));
    PropertyRequest checkRequest(connection, root, connection.atom("_NET_SUPPORTING_WM_CHECK"), 1);
    XcbPtr<xcb_query_tree_reply_t> rootTree(xcb_query_tree_reply(c, rootCookie, nullptr));
    const auto stacking = stackingRequest.get().values(XCB_ATOM_WINDOW);
    const auto list = listRequest.get().values(XCB_ATOM_WINDOW);
    const bool checked = checkRequest.get().present();
    if (!rootTree) return std::nullopt;

    // The listed windows, in the lists' order.
    const bool listed = stacking || list;
    std::vector<xcb_window_t> listOrder;
    if (list) listOrder.assign(list->begin(), list->end());
    if (stacking) listOrder.insert(listOrder.end(), stacking->begin(), stacking->end());
    const std::unordered_set<xcb_window_t> listedSet(listOrder.begin(), listOrder.end());

    // Level by level down from the root's children, each level in one round trip: a window
    // that is a client is one, the children of one that is not are looked into next.
    const xcb_atom_t wmState = connection.atom("WM_STATE");
    const xcb_window_t* top = xcb_query_tree_children(rootTree.get());
    std::vector<xcb_window_t> level(top, top + xcb_query_tree_children_length(rootTree.get()));
    std::unordered_map<xcb_window_t, std::vector<xcb_window_t>> childrenOf{{root, level}};
    std::unordered_set<xcb_window_t> clients;
    for (int depth = 0; !level.empty(); ++depth) {
        std::vector<PropertyRequest> states;
        if (!listed) states.reserve(level.size());
        std::vector<xcb_query_tree_cookie_t> trees(level.size());
        std::vector<bool> asked(level.size(), false);
        for (std::size_t i = 0; i < level.size(); ++i) {
            if (!listed) states.emplace_back(connection, level[i], wmState, 1);
            if (depth < kFrameDepth && listedSet.count(level[i]) == 0) {
                trees[i] = xcb_query_tree(c, level[i]);
                asked[i] = true;
            }
        }
        std::vector<xcb_window_t> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            bool client = listedSet.count(level[i]) != 0;
            if (!listed) {
                const Property state = states[i].get();
                client = state.present() && state.value(state.type()).value_or(kWithdrawn) != kWithdrawn;
            }
            if (client) clients.insert(level[i]);
            if (!asked[i]) continue;
            XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, trees[i], nullptr));
            if (client || !tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            auto& kept = childrenOf[level[i]];
            kept.assign(children, children + xcb_query_tree_children_length(tree.get()));
            next.insert(next.end(), kept.begin(), kept.end());
        }
        // Every listed client found: nothing further down is one.
        if (listed && clients.size() == listedSet.size()) break;
        level = std::move(next);
    }

    // Depth first from the top: a window's later children lie above its earlier ones, and
    // all of a window lies above what is below it.
    std::vector<xcb_window_t> out;
    std::vector<xcb_window_t> pending = childrenOf[root];
    while (!pending.empty()) {
        const xcb_window_t w = pending.back();
        pending.pop_back();
        if (clients.count(w) != 0) {
            out.push_back(w);
        } else if (const auto it = childrenOf.find(w); it != childrenOf.end()) {
            pending.insert(pending.end(), it->second.begin(), it->second.end());
        }
    }
    std::unordered_set<xcb_window_t> placed(out.begin(), out.end());
    for (const xcb_window_t w : listOrder)
        if (placed.insert(w).second) out.push_back(w);

    if (!listed && !checked && out.empty()) return std::nullopt;
    return out;
}

}  // namespace platform::x11
