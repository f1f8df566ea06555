/*
 * Flattens a scene view into what SceneState compares: numbers kept as their bits, and the
 * addresses of the objects it names. note empties the lists. It then adds the view's frame and
 * colour, the scene's background, the node tree depth first, and last the point of view with its
 * parents. Counts and pointers are added even when zero or null, so the shape of the scene is part
 * of the sequence and not only its values.
 */
#include "platform/scenegraph/scene_state.h"

#include <bit>

#include "platform/scenegraph/plane.h"
#include "platform/scenegraph/scene_view.h"

namespace platform {

namespace {

void addColor(SceneState& s, const Color& c) {
    for (const double v : {c.red, c.green, c.blue, c.alpha}) s.add(v);
}

void addProperty(SceneState& s, const MaterialProperty& p) {
    // The contents' alternative comes first, so a change of kind shows even where the values that
    // follow would not.
    s.add(double(p.contents.index()));
    if (const Color* c = p.color()) addColor(s, *c);
    if (const auto* image = std::get_if<ImageRef>(&p.contents)) s.add(*image);
    // A layer's own picture and frame are added too, since they change what the property shows
    // without changing the property.
    if (const auto* held = std::get_if<LayerRef>(&p.contents); held && *held) {
        const Layer* layer = held->get();
        s.add(*held);
        s.add(layer->contents);
        for (const double v : {layer->frame.minX(), layer->frame.minY(), layer->frame.width(),
                               layer->frame.height(), double(layer->contentsGravity)})
            s.add(v);
    }
    for (const double v : p.contentsTransform) s.add(v);
    s.add(p.intensity);
}

void addNode(SceneState& s, const Node& n) {
    for (const double v :
         {n.position.x, n.position.y, n.position.z, n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w,
          n.scale.x, n.scale.y, n.scale.z, n.opacity, double(n.isHidden), double(n.childNodes().size())})
        s.add(v);
    s.add(n.camera);
    if (const Camera* c = n.camera.get())
        for (const double v : {c->fieldOfView, c->zNear, c->zFar, c->fStop, double(c->wantsDepthOfField)})
            s.add(v);
    s.add(n.geometry);
    if (const Geometry* g = n.geometry.get()) {
        // Other geometries count only by their pointer, added above.
        if (const auto* plane = dynamic_cast<const Plane*>(g))
            for (const double v : {plane->width, plane->height, plane->cornerRadius}) s.add(v);
        s.add(double(g->materials.size()));
        for (const MaterialRef& m : g->materials) {
            s.add(m);
            if (!m) continue;
            addProperty(s, m->diffuse);
            addProperty(s, m->multiply);
            addProperty(s, m->emission);
            s.add(m->transparency);
        }
    }
    // Each child is dereferenced, so child lists must hold no null entries.
    for (const NodeRef& child : n.childNodes()) addNode(s, *child);
}

}  // namespace

// Comparing bits means a NaN equals itself, while 0.0 and -0.0 differ.
void SceneState::add(double v) { numbers_.push_back(std::bit_cast<std::uint64_t>(v)); }

// hold_ is set before any add, which reads it; clearing keeps the vectors' memory and drops what
// the last note held.
void SceneState::note(const SceneView& view, bool hold) {
    hold_ = hold;
    numbers_.clear();
    things_.clear();
    held_.clear();
    for (const double v : {view.frame.minX(), view.frame.minY(), view.frame.width(), view.frame.height(),
                           double(view.antialiasing)})
        add(v);
    addColor(*this, view.backgroundColor);
    add(view.scene);
    if (view.scene) {
        add(view.scene->background);
        if (view.scene->background) addProperty(*this, *view.scene->background);
        if (view.scene->rootNode) addNode(*this, *view.scene->rootNode);
    }
    // The camera and the nodes it hangs from, which need not be in the scene.
    add(view.pointOfView);
    // Every ancestor counts, as each one moves the camera, and they may lie outside the scene
    // walked above.
    for (const Node* n = view.pointOfView.get(); n; n = n->parent())
        for (const double v : {n->position.x, n->position.y, n->position.z, n->rotation.x, n->rotation.y,
                               n->rotation.z, n->rotation.w, n->scale.x, n->scale.y, n->scale.z})
            add(v);
    if (const Node* n = view.pointOfView.get(); n && n->camera) {
        const Camera& c = *n->camera;
        for (const double v : {c.fieldOfView, c.zNear, c.zFar}) add(v);
    }
}

}  // namespace platform
