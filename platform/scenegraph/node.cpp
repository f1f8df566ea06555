/*
 * A parent owns its children by shared pointer and each child points back plainly; transforms
 * compose up that chain.
 */
#include "platform/scenegraph/node.h"

#include <algorithm>

namespace platform {

Matrix4 Node::transform() const {
    // Applied to a column vector: scale first, then rotation, then translation.
    return translationMatrix(position.x, position.y, position.z) * rotationMatrix(rotation) *
           scaleMatrix(scale.x, scale.y, scale.z);
}

Matrix4 Node::worldTransform() const {
    Matrix4 m = transform();
    // Each ancestor multiplies on the left, so the topmost is applied last.
    for (const Node* p = parent_; p; p = p->parent_) m = p->transform() * m;
    return m;
}

void Node::addChildNode(const NodeRef& child) {
    if (!child || child.get() == this) return;
    const NodeRef keep = child;  // removal from the old parent must not drop it
    keep->removeFromParentNode();
    keep->parent_ = this;
    children_.push_back(keep);
}

void Node::removeFromParentNode() {
    Node* p = parent_;
    if (!p) return;
    parent_ = nullptr;
    auto& list = p->children_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const NodeRef& n) { return n.get() == this; }),
               list.end());
}

void Node::removeAllChildNodes() {
    // Back pointers are cleared first, so children kept alive elsewhere report no parent.
    for (const auto& c : children_) c->parent_ = nullptr;
    children_.clear();
}

Node::~Node() {
    for (const auto& c : children_) c->parent_ = nullptr;
}

}  // namespace platform
