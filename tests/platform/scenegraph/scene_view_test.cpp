/*
 * Checks how SceneView maps scene points to view coordinates through the camera of its
 * point-of-view node, and how Node composes transforms through its parents. The projection tests
 * build a camera with cameraAt and compare projectPoint against the span 2 d tan(f/2). The
 * round-trip test feeds projectPoint's output straight into unprojectPoint, and a bare view shows
 * both calls pass points through when no camera is set. The node test moves one child between two
 * parents and checks that worldTransform follows the new parent.
 */
#include "platform/scenegraph/scene_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace platform {
namespace {

// zFar is set to 1000, far beyond the farthest test point, which lies about 10 units from the
// camera.
NodeRef cameraAt(Vector3 position, double fov) {
    auto node = Node::make();
    node->position = position;
    node->camera = std::make_shared<Camera>();
    node->camera->fieldOfView = fov;
    node->camera->zFar = 1000;
    return node;
}

// A camera at distance d with a vertical field of view f spans 2 d tan(f/2) units of height.
TEST(SceneViewTest, ProjectsTheVisibleSpanOntoTheWholeView) {
    SceneView view(Rect{0, 0, 1600, 1000});
    const double d = 7.15;
    view.pointOfView = cameraAt({0, 0, d}, 8);
    // With d = 7.15 and f = 8 degrees, half is 7.15 * tan 4° ≈ 0.5, half the height the camera
    // sees; corner scales it by 1.6 because the view is 1600 / 1000 as wide as it is tall.
    const double half = d * std::tan(4 * std::numbers::pi / 180);
    const Vector3 top = view.projectPoint({0, half, 0});
    const Vector3 corner = view.projectPoint({-half * 1.6, -half, 0});
    const Vector3 centre = view.projectPoint({0, 0, 0});
    EXPECT_NEAR(top.x, 800, 1e-9);
    EXPECT_NEAR(top.y, 1000, 1e-9);  // y grows upwards, origin bottom-left
    EXPECT_NEAR(corner.x, 0, 1e-9);
    EXPECT_NEAR(corner.y, 0, 1e-9);
    EXPECT_NEAR(centre.x, 800, 1e-9);
    EXPECT_NEAR(centre.y, 500, 1e-9);
    // A point in front of the camera gets a depth strictly between 0 and 1.
    EXPECT_GT(centre.z, 0);
    EXPECT_LT(centre.z, 1);
}

// A camera moved right by k shows the scene moved left by k: points move the other way.
TEST(SceneViewTest, MovingTheCameraMovesTheProjectionTheOtherWay) {
    SceneView view(Rect{0, 0, 1000, 1000});
    view.pointOfView = cameraAt({0, 0, 7.15}, 8);
    const double before = view.projectPoint({0, 0, 0}).x;
    view.pointOfView->position.x = 0.1;
    const double after = view.projectPoint({0, 0, 0}).x;
    // unitsPerView is about 1 unit, so 0.1 unit of camera travel shifts the projected origin left
    // by about 100 of the view's 1000 points.
    const double unitsPerView = 2 * 7.15 * std::tan(4 * std::numbers::pi / 180);
    EXPECT_NEAR(before - after, 0.1 / unitsPerView * 1000, 1e-6);
}

struct RoundTripCase {
    Vector3 point;
};
class UnprojectTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(UnprojectTest, UnprojectUndoesProject) {
    SceneView view(Rect{0, 0, 1440, 900});
    view.pointOfView = cameraAt({0.3, -0.2, 7.15}, 8);
    // An offset and turned camera makes the round trip cover more than a camera on the axis
    // looking straight ahead.
    view.pointOfView->rotation = {0, 1, 0, 0.05};
    const Vector3 p = GetParam().point;
    const Vector3 back = view.unprojectPoint(view.projectPoint(p));
    EXPECT_NEAR(back.x, p.x, 1e-6);
    EXPECT_NEAR(back.y, p.y, 1e-6);
    EXPECT_NEAR(back.z, p.z, 1e-6);
}

// The points lie from z = -3 to z = 2, so the round trip is checked at several depths.
INSTANTIATE_TEST_SUITE_P(Points, UnprojectTest,
                         ::testing::Values(RoundTripCase{{0, 0, 0}}, RoundTripCase{{0.5, 0.4, 0.01}},
                                           RoundTripCase{{-0.7, 0.1, -3}}, RoundTripCase{{0.2, -0.3, 2}}));

TEST(SceneViewTest, WithoutACameraPointsComeBackUnchanged) {
    SceneView view(Rect{0, 0, 100, 100});
    EXPECT_EQ(view.projectPoint({1, 2, 3}), (Vector3{1, 2, 3}));
    EXPECT_EQ(view.unprojectPoint({1, 2, 3}), (Vector3{1, 2, 3}));
}

TEST(NodeTest, WorldTransformComposesParentsAndChildrenMoveBetweenParents) {
    auto a = Node::make(), b = Node::make(), c = Node::make();
    a->position = {1, 0, 0};
    a->scale = {2, 2, 2};
    b->position = {0, 1, 0};
    a->addChildNode(c);
    c->position = {1, 1, 0};
    // a at (1, 0, 0) with scale 2 takes c's (1, 1, 0) to (1 + 2, 2, 0) = (3, 2, 0).
    EXPECT_EQ(transformPoint(c->worldTransform(), {0, 0, 0}), (Vector3{3, 2, 0}));
    // Adding c to b also takes it out of a's children; under unscaled b at (0, 1, 0) it lands at
    // (1, 2, 0).
    b->addChildNode(c);
    EXPECT_TRUE(a->childNodes().empty());
    EXPECT_EQ(c->parent(), b.get());
    EXPECT_EQ(transformPoint(c->worldTransform(), {0, 0, 0}), (Vector3{1, 2, 0}));
    c->removeFromParentNode();
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_TRUE(b->childNodes().empty());
}

}  // namespace
}  // namespace platform
