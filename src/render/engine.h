#pragma once
// The 3D engine behind the view. Every scene object is addressed by a number
// (see numbered_objects.h): the program chooses it, or passes -1 to get a fresh
// one back; 0 means nothing was created. Calls that name an object that does
// not exist do nothing (or return false/0). Main thread only.
//
// Scene units: one block is 0.5 units; Y is height.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/image.h"
#include "render/mesh_geometry.h"
#include "world/chunk_mesh.h"

namespace voxmire::render {

// What a handle query returns for a texture, material, mesh, entity or node:
// the value that other calls take. 0 names nothing. A handle stays checkable:
// after its object is freed the calls taking it fail instead of crashing.
using Handle = std::uint64_t;

enum class MoveMode { Absolute = 0, Relative = 1 };

enum class ShadowType { None = 0, Stencil = 1, Texture = 2 };

enum class Blending { Opaque = 0, Alpha = 3 };

enum class Culling { None = 1, BackFaces = 2 };

// Work for the time the driver draws a frame: one short piece a call; returns
// whether there was any.
using WhileDrawing = std::function<bool()>;
// Work between two draw calls of a frame, while its commands are issued: it
// must leave the scene alone (it is being walked), and be quick.
using BetweenDraws = std::function<void()>;

// A frame's draws are issued in stretches of about this many vertices, each
// waiting until the driver has drawn the one before it (engine_frame.cpp).
// About 100,000 triangles: a few stretches a frame at view distance 150, so
// that issuing seldom waits, and the two a software driver holds binned come
// to tens of megabytes.
inline constexpr std::size_t kVerticesPerDrawStretch = 300'000;

// What the last frame drew as the engine counted it (every camera and pass,
// the overlay's rectangles too), and the size of one vertex of the chunks' geometry.
struct DrawnFigures {
    std::int64_t triangles = 0;
    std::int64_t batches = 0;
    int chunkVertexBytes = 0;
    // How often issuing waited for the driver to draw an earlier stretch of the frame.
    std::int64_t backlogWaits = 0;
};

// The first object a ray from the screen meets.
struct PickHit {
    int entity = 0;
    float distance = 0;
    Vector3f point;
    Vector3f normal;  // of the hit triangle, by its winding (counter-clockwise = front)
};

// One part of a finished chunk mesh: packed vertices (world/chunk_mesh.h),
// triangles as 16-bit indices into them, and the material they are drawn with.
struct ChunkMeshPartView {
    std::span<const world::PackedVertex> vertices;
    std::span<const std::uint16_t> indices;
    Handle material = 0;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- Screen ---
    // Loads the GL render system and the image codec; false when the engine
    // cannot run here.
    bool Start();
    bool Started() const;
    // Why the last Start failed, in the engine's words; empty after a success.
    std::string StartProblem() const;
    // Registers a folder whose textures, meshes and images are then found by
    // bare file name. False when the folder is missing or unusable.
    bool AddResourceFolder(const std::filesystem::path& folder);
    // Multisampling of the screen (0 = none); takes effect when it opens.
    void SetAntiAliasing(int samples);
    // Opens the render window inside the native window nativeParentWindow (on
    // X11 the window id), covering w x h pixels; 0 opens a window of its own.
    bool OpenScreen(std::uintptr_t nativeParentWindow, int width, int height);
    // Follows a new size of the parent window (an embedded screen only).
    void ResizeScreen(int width, int height);
    int ScreenWidth() const;
    int ScreenHeight() const;
    // Renders all cameras and the overlay images and presents the frame. The
    // driver may go on drawing after the frame's commands are issued: until
    // it is done, whileDrawing is called again and again (a short piece of
    // work each time, returning whether there was any), and the frame is
    // presented after that. While the commands are issued, betweenDraws is
    // called between draw calls, at most once a millisecond.
    void RenderFrame(const WhileDrawing& whileDrawing = {}, const BetweenDraws& betweenDraws = {});
    // A rectangle of the screen as the next frame shows it; pixels outside the
    // screen stay transparent black. An empty picture for a rectangle without area.
    platform::Rgba8Image GrabScreen(int x, int y, int width, int height);
    platform::Rgba8Image GrabScreen();
    DrawnFigures LastFrameDrawn() const;
    // Releases every engine object; safe to call twice.
    void Shutdown();

    // --- Camera ---
    // A camera over a part of the screen, given in percent of its size.
    int CreateCamera(int number, float leftPercent = 0, float topPercent = 0, float widthPercent = 100,
                     float heightPercent = 100);
    bool CameraExists(int camera) const;
    void SetCameraFieldOfView(int camera, float degrees);
    void SetCameraBackground(int camera, Colour colour);
    // Relative moves go along the camera's own axes (x right, y up, -z ahead).
    void MoveCamera(int camera, Vector3f move, MoveMode mode);
    void CameraLookAt(int camera, Vector3f target);
    // Pitch about the camera's own X axis, yaw about the vertical.
    void RotateCamera(int camera, float pitchDegrees, float yawDegrees);
    Vector3f CameraPosition(int camera) const;
    Vector3f CameraDirection(int camera) const;
    // One step of following a node: the camera's goal is to stand `distance`
    // from the node, `height` above it, at `angleDegrees` about the vertical
    // (0 = on the node's +Z side), looking at it. rotationShare and
    // positionShare (0-1) say how much of the way to the goal this step turns
    // and moves: (1, 0) faces the node without moving.
    void FollowNode(int camera, int node, float angleDegrees, float height, float distance, float rotationShare,
                    float positionShare);

    // --- Lighting, sky, fog ---
    void SetAmbientLight(Colour colour);
    // A directional light shining from the position towards the origin.
    void SetSun(Vector3f position, Colour colour);
    // Stencil and texture shadows darken by `colour` up to `distance`;
    // textureSize is the shadow texture's edge (texture shadows only).
    void SetShadows(ShadowType type, float distance, Colour colour, int textureSize);
    // Switches the shadow type only, keeping distance, colour and texture size.
    void SetShadowType(ShadowType type);
    ShadowType Shadows() const;
    int CreatePointLight(int number, Colour colour, Vector3f position);
    bool PointLightExists(int light) const;
    void MovePointLight(int light, Vector3f position);
    void SetPointLightDiffuse(int light, Colour colour);
    // A dome from an image of a registered folder; false when it cannot be found.
    bool SetSkyDome(const std::string& imageName, float curvature);
    void SetFog(Colour colour, float intensity, float start, float end);
    // Anisotropic filtering with the given maximum for every material, now and later.
    void SetAnisotropicFiltering(int maxAnisotropy);

    // --- Textures (RGBA) ---
    int CreateTexture(int number, int width, int height);
    // The picture must have the texture's size.
    bool UploadTexture(int texture, const platform::Rgba8Image& picture);
    // An image file of a registered folder; 0 when it is missing or unreadable.
    int LoadTexture(int number, const std::string& fileName);
    bool TextureExists(int texture) const;
    int TextureWidth(int texture) const;
    int TextureHeight(int texture) const;
    Handle TextureHandle(int texture) const;

    // --- Materials ---
    int CreateMaterial(int number, Handle texture);
    bool MaterialExists(int material) const;
    bool SetMaterialBlending(int material, Blending blending);
    // Whether what lies behind shows through the material's faces.
    bool MaterialBlends(int material) const;
    bool SetMaterialCulling(int material, Culling culling);
    bool SetMaterialTexture(int material, Handle texture);
    // The anisotropy its texture units are filtered with (the least of them);
    // 0 for a material that is missing, has no texture or is filtered otherwise.
    int MaterialAnisotropy(int material) const;
    Handle MaterialHandle(int material) const;

    // --- Meshes ---
    // Built by adding vertices and triangles, then finishing.
    int CreateMesh(int number);
    bool AddMeshVertex(int mesh, Vector3f position, float u, float v, Colour colour,
                       std::optional<Vector3f> normal = std::nullopt);
    // Vertex indices count from 0 in the order the vertices were added.
    bool AddMeshTriangle(int mesh, int a, int b, int c);
    bool FinishMesh(int mesh);
    // Lets entities of the mesh cast stencil shadows.
    bool BuildMeshShadowVolume(int mesh);
    // A finished cube of the given edge, centred on the origin.
    int CreateCubeMesh(int number, float edge);
    // A mesh file of a registered folder; 0 when it is missing or unreadable.
    int LoadMesh(int number, const std::string& fileName);
    bool MeshExists(int mesh) const;
    // In-place changes of a finished mesh; its entities show them at once.
    bool OffsetMesh(int mesh, Vector3f offset);
    bool ScaleMesh(int mesh, Vector3f scale);
    bool RotateMesh(int mesh, Vector3f degrees);
    Handle MeshHandle(int mesh) const;

    // --- Entities and nodes ---
    // An entity of a finished mesh, shown at the origin.
    int CreateEntity(int number, Handle mesh, Handle material);
    bool SetEntityMaterial(int entity, Handle material);
    void SetEntityVisible(int entity, bool visible);
    bool EntityVisible(int entity) const;
    void ScaleEntity(int entity, Vector3f scale);
    Vector3f EntityScale(int entity) const;
    // Relative to the node the entity is attached to.
    void PositionEntity(int entity, Vector3f position);
    Vector3f EntityPosition(int entity) const;
    // Picking finds an entity only when its mask shares a bit with the ray's;
    // a new entity's mask has all bits set.
    void SetEntityPickMask(int entity, std::uint32_t mask);
    bool EntityExists(int entity) const;
    void FreeEntity(int entity);
    Handle EntityHandle(int entity) const;

    int CreateNode(int number);
    bool NodeExists(int node) const;
    // The entity then moves with the node.
    bool AttachEntityToNode(int entity, int node);
    void MoveNode(int node, Vector3f move, MoveMode mode);
    Vector3f NodePosition(int node) const;
    Handle NodeHandle(int node) const;

    // --- Static geometry ---
    // Copies of entities baked into one vertex and index buffer per material
    // per region of the given size; nothing shows until it is built.
    int CreateStaticGeometry(int number, Vector3f regionSize, bool castsShadows);
    // The copy keeps the mesh and the materials the entity has now. Rotation
    // is applied about X, then Y, then Z, after the scale.
    bool AddStaticCopy(int geometry, int entity, Vector3f position, Vector3f scale, Vector3f rotationDegrees = {});
    // Makes the copies added so far visible.
    bool BuildStaticGeometry(int geometry);
    bool StaticGeometryExists(int geometry) const;
    // -1 frees every static geometry.
    void FreeStaticGeometry(int geometry);

    // --- Chunk meshes ---
    // A finished chunk mesh, drawn at once: each part's arrays go into
    // hardware buffers once, as they are. Vertex positions count twentieths of
    // a block from `corner` (a scene position); texture coordinates count
    // whole repeats of the material's texture. Shadow-casting meshes made
    // while stencil shadows are on keep float positions for their shadow
    // volumes. 0 when a part is malformed (an index past its vertices, more
    // vertices than 16-bit indices reach, an unknown material).
    int CreateChunkMesh(int number, Vector3f corner, std::span<const ChunkMeshPartView> parts, bool castsShadows);
    bool ChunkMeshExists(int mesh) const;
    // -1 frees every chunk mesh.
    void FreeChunkMesh(int mesh);

    // --- Picking ---
    // The nearest triangle of a visible entity under screen pixel (x, y) of
    // the camera's view, testing only entities whose pick mask meets `mask`.
    std::optional<PickHit> Pick(int x, int y, std::uint32_t mask, int camera = 0);

    // --- 2D overlay ---
    // Shows the picture with its alpha over the 3D view at pixel (x, y), every
    // frame, until hidden. Showing again under the same number replaces the
    // picture (cheap when the size stays the same).
    int ShowOverlayImage(int number, const platform::Rgba8Image& picture, int x, int y);
    void HideOverlayImage(int overlay);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace voxmire::render
