#pragma once
// The preview renderer: sky, smooth terrain in culled chunks with lighting,
// shadows and height fog, and the optional off-screen pass with MSAA and
// FXAA. Owns its programs, meshes and post-processing targets; borrows the
// executor's textures as plain GL names. Main thread, GL context current.
#include "compute/program_table.h"
#include "render/frustum.h"
#include "render/terrain_grid.h"
#include "render/voxel_mesh.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

class Camera;
class TerrainEditor;

// Sample count of the multisampled target: min(requested, maxSamples), or 0
// (no multisampled target, FXAA alone) when that is below 2.
int chooseMsaaSamples(int requested, int maxSamples);

// The programs the renderer builds, each from "<name>.vert" and "<name>.frag".
inline constexpr const char* kRendererPrograms[] = {"terrain", "editor", "sky", "primitive", "voxel", "fxaa"};

// Culling and level input of one map tile of the block mesh.
struct VoxelDrawTile {
    int32_t firstIndex = 0;  // in indices from the start of the index buffer
    int32_t indexCount = 0;  // 0 for an empty tile
    glm::vec3 aabbMin{0.0f};
    glm::vec3 aabbMax{0.0f};
};

// GL's record of one indirect element draw (20 bytes, tightly packed).
struct DrawElementsIndirectCommand {
    uint32_t count = 0;
    uint32_t instanceCount = 0;
    uint32_t firstIndex = 0;
    int32_t baseVertex = 0;
    uint32_t baseInstance = 0;
    bool operator==(const DrawElementsIndirectCommand&) const = default;
};
static_assert(sizeof(DrawElementsIndirectCommand) == 20);

// One level of detail of the bound block mesh.
struct VoxelLodDrawList {
    std::vector<VoxelDrawTile> tiles;
    std::vector<DrawElementsIndirectCommand> commands;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    int32_t vertexByteOffset = 0;
    int32_t indexByteOffset = 0;
};

// True when any of the four components differs (a NaN always differs).
bool vec4Differs(const glm::vec4& a, const glm::vec4& b);
// Level of detail of a tile whose blocks measure pixelsPerBlock on screen:
// 0 above 2 pixels, 1 above 1, 2 above 0.5, else 3.
int voxelLodForPixelSize(float pixelsPerBlock);

// Light preset indices of the sky (any other value is drawn as Day).
enum SkyPreset : int { kSkyDay = 0, kSkySunset = 1, kSkyNight = 2 };

class Renderer {
public:
    // Slots of the cached uniform locations ("voxel", then "terrain", then "sky").
    enum Uniform : int {
        // "voxel"
        kVoxMVP, kVoxTerrainSize, kVoxIsMask, kVoxShadowEnabled, kVoxAoEnabled,
        kVoxSpecularEnabled, kVoxShadowTex, kVoxMaskTex, kVoxLightDir, kVoxLightColor,
        kVoxAmbientColor, kVoxLightIntensity, kVoxCameraPos, kVoxFogEnabled, kVoxFogDensity,
        kVoxFogHeightFalloff, kVoxFogColor, kVoxFogStartDistance, kVoxFogMaxOpacity,
        kVoxSpecularIntensity, kVoxSpecularPower, kVoxFresnelStrength, kVoxGradientAmbientSky,
        kVoxGradientAmbientGround, kVoxTerrainColorTex, kVoxTerrainColorTexSize,
        // "terrain"
        kTerHeightTex, kTerShadowTex, kTerAoTex, kTerMaskTex, kTerTerrainColorTex,
        kTerShadowEnabled, kTerAoEnabled, kTerSpecularEnabled, kTerIsMask, kTerLightColor,
        kTerAmbientColor, kTerLightIntensity, kTerTexSize, kTerTerrainSize, kTerMVP,
        kTerLightAzimuth, kTerLightElevation, kTerCameraPos, kTerFogEnabled, kTerFogDensity,
        kTerFogHeightFalloff, kTerFogColor, kTerFogStartDistance, kTerFogMaxOpacity,
        kTerSpecularIntensity, kTerSpecularPower, kTerFresnelStrength, kTerGradientAmbientSky,
        kTerGradientAmbientGround,
        // "sky"
        kSkyInvViewProj, kSkyLightDir, kSkyLightPresetIndex, kSkyAtmosphereEnabled,
        kSkyFogEnabled, kSkyFogColor, kSkyFogDensity, kSkyLightColor, kSkyLightIntensity,
        kUniformCount
    };
    static_assert(kUniformCount == 64);

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool init();
    // Where every renderer reads the GLSL text of its programs (the embedded
    // sources by default; nullptr restores them). Tests stand in a missing or
    // broken stage with it.
    using ShaderSourceLoader = std::string (*)(const std::string& name);
    static void setShaderSourceLoader(ShaderSourceLoader loader);
    void shutdown();
    // Clears colour and depth of the bound framebuffer to (0.4, 0.6, 0.8, 1).
    void clear();

    // Off-screen pass: beginFrame binds the multisampled (or single-sampled)
    // target of that size; endFrame resolves it and draws it with FXAA into
    // the rectangle of the default framebuffer.
    void beginFrame(int width, int height);
    void endFrame(int x, int y, int width, int height);
    void ensurePostProcessTargets(int width, int height);
    void destroyPostProcessTargets();
    void msaaSetupFailed(const char* reason);
    void setMsaaSamples(int samples);

    // Shader helpers that log and return 0 on failure.
    unsigned compileShader(unsigned stage, const std::string& source, const std::string& label);
    unsigned linkProgram(unsigned vertexShader, unsigned fragmentShader, const std::string& name);
    unsigned createProgram(const std::string& vertexSource, const std::string& fragmentSource,
                           const std::string& name);

    // Smooth terrain.
    void setGridResolution(int terrainWidth, int terrainDepth, int maxResolution);
    void buildGridMesh();
    void setHeightRange(float minHeight, float maxHeight);
    void renderTerrain(unsigned heightTexture, Camera& camera, int terrainWidth, int terrainDepth,
                       float lightAzimuth, float lightElevation, int viewportWidth,
                       int viewportHeight, bool shadows, bool ambientOcclusion, bool specular,
                       unsigned shadowTexture, unsigned aoTexture, const glm::vec3& lightColor,
                       const glm::vec3& ambientColor, float lightIntensity, bool maskMode,
                       unsigned maskTexture, bool fog, float fogDensity, float fogHeightFalloff,
                       const glm::vec3& fogColor, float fogStartDistance, float fogMaxOpacity,
                       float specularIntensity, float specularPower, float fresnelStrength,
                       const glm::vec3& gradientAmbientSky, const glm::vec3& gradientAmbientGround,
                       unsigned terrainColorTexture);
    void renderSky(Camera& camera, int viewportWidth, int viewportHeight, float lightAzimuth,
                   float lightElevation, int lightPresetIndex, const glm::vec3& lightColor,
                   float lightIntensity, bool atmosphere, bool fog, const glm::vec3& fogColor,
                   float fogDensity);

    // Block terrain. Uploads copy a CPU mesh into buffers the renderer owns;
    // binds adopt the GPU mesher's buffers, which stay the caller's.
    void uploadVoxelMesh(const VoxelMesh& mesh);
    void uploadVoxelMeshLODs(VoxelMesh* meshes, int count);
    void bindGpuVoxelMesh(unsigned vertexBuffer, unsigned indexBuffer,
                          const std::vector<GpuVoxelTile>& tiles, int vertexCount, int indexCount);
    void bindGpuVoxelMeshLODs(unsigned vertexBuffer, unsigned indexBuffer,
                              const std::vector<std::vector<GpuVoxelTile>>& levels,
                              const std::vector<int>& vertexByteOffsets,
                              const std::vector<int>& indexByteOffsets, int vertexCount,
                              int indexCount);
    // The same from the GPU mesher's level records, totals summed here.
    void bindGpuVoxelMeshLODs(unsigned vertexBuffer, unsigned indexBuffer,
                              const std::vector<GpuVoxelLod>& levels);
    void clearVoxelMesh();
    // The block pass: arguments as renderTerrain; the height texture only
    // stands in for missing textures and the AO texture is not used.
    void renderVoxels(unsigned heightTexture, Camera& camera, int terrainWidth, int terrainDepth,
                      float lightAzimuth, float lightElevation, int viewportWidth,
                      int viewportHeight, bool shadows, bool ambientOcclusion, bool specular,
                      unsigned shadowTexture, unsigned aoTexture, const glm::vec3& lightColor,
                      const glm::vec3& ambientColor, float lightIntensity, bool maskMode,
                      unsigned maskTexture, bool fog, float fogDensity, float fogHeightFalloff,
                      const glm::vec3& fogColor, float fogStartDistance, float fogMaxOpacity,
                      float specularIntensity, float specularPower, float fresnelStrength,
                      const glm::vec3& gradientAmbientSky, const glm::vec3& gradientAmbientGround,
                      unsigned terrainColorTexture);

    // 2-D editor overlays, drawn into the caller's bound framebuffer and
    // viewport. They leave depth testing and blending off and no vertex
    // array bound.
    // A heightmap backdrop in pixels of the target (y down from the top);
    // heights 0 … 512 span the colour ramp.
    void drawHeightmapOverlay(unsigned heightTexture, float x, float y, float width, float height,
                              int targetWidth, int targetHeight);
    // The same backdrop placed by an orthographic editor camera for a terrain
    // of terrainWidth × terrainHeight cells; grid row 0 is drawn at the top.
    void drawHeightmapPanZoom(unsigned heightTexture, int terrainWidth, int terrainHeight,
                              const Camera& camera, int targetWidth, int targetHeight);
    // The mountain editor's ridges (noisy paths), the ridge being dragged
    // and the peak discs (10 pixels in radius at any zoom).
    void drawMountainEditorOverlay(const TerrainEditor& editor, const Camera& camera,
                                   int targetWidth, int targetHeight, const glm::vec2& mouse,
                                   bool ridgeDrag, float pathAmplitude, float pathScale,
                                   int pathOctaves);
    // The peak disc: centre and 33 rim points as a triangle fan.
    void buildCircleMesh();

    // State read by the shell and the tests.
    unsigned voxelProgram() const { return voxelProgram_; }
    unsigned blockVertexArray() const { return blockVao_; }
    unsigned blockVertexBuffer() const { return blockVertexBuffer_; }
    unsigned blockIndexBuffer() const { return blockIndexBuffer_; }
    unsigned indirectBuffer() const { return indirectBuffer_; }
    unsigned blockIndexType() const { return indexType_; }
    bool ownsBlockBuffers() const { return ownsBlockBuffers_; }
    bool multiLevel() const { return multiLevel_; }
    bool reCullPending() const { return reCull_; }
    const std::vector<VoxelDrawTile>& drawTiles() const { return drawTiles_; }
    // The command list as last uploaded to the indirect buffer.
    const std::vector<DrawElementsIndirectCommand>& commands() const { return commands_; }
    const VoxelLodDrawList& level(int k) const { return levels_[static_cast<size_t>(k)]; }
    // Re-culls done by renderVoxels so far (tests count them).
    int voxelCullCount() const { return voxelCullCount_; }
    unsigned editorProgram() const { return editorProgram_; }
    unsigned primitiveProgram() const { return primitiveProgram_; }
    unsigned circleVertexArray() const { return circleVao_; }
    unsigned lineVertexBuffer() const { return lineVbo_; }
    int64_t lineBufferCapacity() const { return lineBufferCapacity_; }
    bool hasVoxelMesh() const { return blockIndexCount_ > 0; }
    int blockIndexCount() const { return blockIndexCount_; }
    unsigned postFramebuffer() const { return postFbo_; }
    unsigned msaaFramebuffer() const { return msaaFbo_; }
    unsigned postColorTexture() const { return postColorTex_; }
    int postWidth() const { return postWidth_; }
    int postHeight() const { return postHeight_; }
    int requestedMsaaSamples() const { return requestedMsaaSamples_; }
    unsigned fxaaProgram() const { return fxaaProgram_; }
    unsigned terrainProgram() const { return terrainProgram_; }
    unsigned skyProgram() const { return skyProgram_; }
    unsigned gridVertexArray() const { return gridVao_; }
    int gridIndexCount() const { return gridIndexCount_; }
    int gridColumns() const { return gridColumns_; }
    int gridRows() const { return gridRows_; }
    float terrainWidth() const { return terrainWidth_; }
    float terrainDepth() const { return terrainDepth_; }
    float minHeight() const { return minHeight_; }
    float maxHeight() const { return maxHeight_; }
    const std::vector<TerrainChunk>& chunks() const { return chunks_; }
    // Chunks drawn by the last renderTerrain (all of them without culling).
    int lastDrawnChunks() const { return lastDrawnChunks_; }
    // Test and benchmark switch: draw every chunk without the frustum test.
    void setChunkCulling(bool on) { chunkCulling_ = on; }
    int uniformLocation(Uniform slot) const { return uniforms_[slot]; }
    const ProgramTable* programs() const { return programs_.get(); }
    // 1 × 1 textures bound in place of missing ones: white for the shadow
    // and ambient-occlusion maps, grey kNeutralGrey for the terrain colour.
    static constexpr unsigned char kNeutralGrey = 204;
    unsigned neutralTexture() const { return neutralTex_; }
    unsigned neutralColorTexture() const { return neutralColorTex_; }

private:
    void lookUpUniforms();
    // Deletes the block vertex array and indirect buffer, and the vertex and
    // index buffers when owned (forgets them when borrowed).
    void dropBlockObjects();
    void bindBlockVertexArray();
    void finishBlockMesh(const std::vector<DrawElementsIndirectCommand>& commands);

    // Fields in the order the shell and later passes expect them.
    unsigned terrainProgram_ = 0;
    unsigned gridVao_ = 0, gridVbo_ = 0, gridEbo_ = 0;
    int gridIndexCount_ = 0;
    int gridColumns_ = 0, gridRows_ = 0;
    std::vector<TerrainChunk> chunks_;
    float terrainWidth_ = 0.0f, terrainDepth_ = 0.0f;
    float minHeight_ = -1000.0f, maxHeight_ = 10000.0f;
    unsigned editorProgram_ = 0;
    unsigned overlayVao_ = 0, overlayVbo_ = 0, overlayEbo_ = 0;
    unsigned skyProgram_ = 0;
    unsigned skyVao_ = 0, skyVbo_ = 0;
    unsigned primitiveProgram_ = 0;
    unsigned circleVao_ = 0, circleVbo_ = 0;
    unsigned lineVao_ = 0, lineVbo_ = 0;
    int64_t lineBufferCapacity_ = 0;
    unsigned voxelProgram_ = 0;
    unsigned blockVao_ = 0, blockVertexBuffer_ = 0, blockIndexBuffer_ = 0;
    int blockIndexCount_ = 0;
    std::vector<VoxelDrawTile> drawTiles_;
    int blockVertexCount_ = 0;
    unsigned indirectBuffer_ = 0;
    std::vector<DrawElementsIndirectCommand> commands_;
    unsigned indexType_ = 0x1403;  // GL_UNSIGNED_SHORT
    bool ownsBlockBuffers_ = true;
    glm::mat4 lastViewProj_{0.0f};
    std::array<int, 2> lastCullViewport_{0, 0};
    bool reCull_ = true;
    std::array<int, kUniformCount> uniforms_;
    std::unique_ptr<ProgramTable> programs_;
    unsigned fxaaProgram_ = 0;
    unsigned postFbo_ = 0, postColorTex_ = 0, postDepthRb_ = 0;
    unsigned emptyVao_ = 0;
    int postWidth_ = 0, postHeight_ = 0;
    unsigned msaaFbo_ = 0, msaaColorTex_ = 0, msaaDepthRb_ = 0;
    int requestedMsaaSamples_ = 4;
    std::array<VoxelLodDrawList, kMaxVoxelLods> levels_;
    bool multiLevel_ = false;
    int voxelCullCount_ = 0;

    unsigned neutralTex_ = 0;
    unsigned neutralColorTex_ = 0;
    bool chunkCulling_ = true;
    int lastDrawnChunks_ = 0;
};

}  // namespace orvane
