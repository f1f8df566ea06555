#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scenegraph/camera.h"
#include "platform/scenegraph/geometry.h"
#include "platform/scenegraph/matrix4.h"
#include "platform/scenegraph/vector3.h"

namespace platform {

class Node;
using NodeRef = std::shared_ptr<Node>;

// A place in the scene: position, rotation and scale relative to its parent, what it draws
// (a geometry), what it sees with (a camera) and its children. Parents own their children;
// the link back to the parent does not own.
class Node : public std::enable_shared_from_this<Node> {
public:
    static NodeRef make(GeometryRef geometry = nullptr) {
        auto n = std::make_shared<Node>();
        n->geometry = std::move(geometry);
        return n;
    }

    Vector3 position;
    Vector4 rotation;
    Vector3 scale{1, 1, 1};
    GeometryRef geometry;
    CameraRef camera;
    bool isHidden = false;
    // Multiplies the opacity of the node's geometry and of its children's.
    double opacity = 1;
    std::string name;

    // Translation x rotation x scale.
    Matrix4 transform() const;
    // The transform from this node's space to the space of the topmost ancestor.
    Matrix4 worldTransform() const;

    Node* parent() const { return parent_; }
    const std::vector<NodeRef>& childNodes() const { return children_; }
    // Moves `child` here from wherever it was.
    void addChildNode(const NodeRef& child);
    void removeFromParentNode();
    // Removes every child.
    void removeAllChildNodes();

    ~Node();

private:
    Node* parent_ = nullptr;
    std::vector<NodeRef> children_;
};

}  // namespace platform
