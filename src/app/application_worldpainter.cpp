// The Application's flows with the server inside WorldPainter: the probe,
// the background download and the world it assembles, the layer data of the
// layer nodes, the terrain colour texture, the exports (heightmap, terrain
// map, frost, layer masks) and the PNG brush export.
#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <unordered_set>

#include "app/application.h"
#include "app/core/logger.h"
#include "app/wp_rules.h"
#include "graph/inode.h"
#include "graph/node_registry.h"
#include "nodes/node_types.h"
#include "worldpainter/brush_export.h"
#include "worldpainter/layer_data.h"
#include "worldpainter/terrain_color_image.h"
#include "worldpainter/world_assembly.h"

namespace orvane {

namespace {

std::optional<float> param(const GraphNode& n, const char* key) {
    auto it = n.params.find(key);
    if (it == n.params.end()) return std::nullopt;
    return it->second;
}

template <class T>
std::shared_ptr<const void> identity(const std::shared_ptr<T>& p) {
    return std::shared_ptr<const void>(p);
}

constexpr const char* kOtherWorldReason = "WorldPainter has a different map open";
constexpr const char* kRunCutShortReason =
    "the graph run did not finish (the GPU context was reset); export again to retry";
constexpr const char* kOtherWorldStatus =
    "WorldPainter has a different map open: load the world again (restart the tool)";

std::string describeWorld(const DimensionInfo& d) {
    return std::to_string(d.width) + "x" + std::to_string(d.length) + " from (" + std::to_string(d.minX) + ", " +
           std::to_string(d.minY) + ") to (" + std::to_string(d.maxX) + ", " + std::to_string(d.maxY) + ")";
}

}  // namespace

// ---------------------------------------------------------------- connect

bool Application::connectLink() {
    // Every later wait of this client on the server draws frames too.
    client_.setWaitHook([this] {
        if (window_.handle() && ui_.isInitialized()) renderProgressFrame();
    });
    return client_.connect(serverHost_, serverPort_);
}

bool Application::linkServesLoadedWorld() {
    DimensionInfo now;
    bool answered = false;
    try {
        answered = client_.getDimensionInfo(now);
    } catch (const std::exception& e) {
        logError(std::string("Dimension reply unreadable: ") + e.what());
    }
    if (!answered) {
        logError("Cannot check which map WorldPainter has open; nothing is sent");
        client_.close();
        return false;
    }
    const DimensionInfo& was = dimension_;
    if (now.width == was.width && now.length == was.length && now.minX == was.minX && now.minY == was.minY &&
        now.maxX == was.maxX && now.maxY == was.maxY)
        return true;
    // Another world: every tile coordinate and size of the loaded one would
    // land in the wrong map.
    logError("WorldPainter has a different map open: " + describeWorld(now) + ", the loaded world is " +
             describeWorld(was) + "; nothing is sent");
    client_.close();
    otherWorld_ = true;
    ui_.setConnectionStatus(3, kOtherWorldStatus);
    return false;
}

namespace {
// One list query into `out`, kept as it was when the query fails. A reply
// the client cannot read is a failed query here, never the end of the
// program.
template <class T, class Query>
bool fetchList(std::vector<T>& out, Query query, const char* unreadable, const char* failed) {
    std::vector<T> got;
    bool ok = false;
    try {
        ok = query(got);
    } catch (const std::exception& e) {
        logError(unreadable + std::string(e.what()));
    }
    if (ok) out = std::move(got);
    else logInfo(failed);
    return ok;
}
}  // namespace

void Application::fetchMissingLinkLists() {
    if (colorsMissing_) {
        colorsMissing_ = !fetchList(
            annotationColors_, [this](auto& v) { return client_.getAnnotationColors(v); },
            "Annotation colour reply unreadable: ", "Could not fetch annotation colors (non-fatal)");
        ui_.annotationColorList = annotationColors_;
    }
    if (layersMissing_) {
        layersMissing_ = !fetchList(
            layers_, [this](auto& v) { return client_.getLayers(v); }, "Layer list reply unreadable: ",
            "Could not fetch layer list (non-fatal)");
        ui_.layerList = layers_;
    }
    if (terrainTypes_.empty()) {
        fetchList(
            terrainTypes_, [this](auto& v) { return client_.getTerrains(v); }, "Terrain type reply unreadable: ",
            "Could not fetch terrain types (non-fatal)");
        ui_.terrainTypeList = terrainTypes_;
    }
}

void Application::setLinkFailureStatus(const std::string& text) {
    ui_.setConnectionStatus(3, otherWorld_ ? kOtherWorldStatus : text);
}

bool Application::ensureLink(LinkSession& link) {
    // A server that restarted ended the old stream: that shows here, before
    // anything is sent, rather than as a failed command.
    if (client_.checkConnection()) return true;
    if (link.reconnectTried) return false;
    link.reconnectTried = true;
    // A server that failed the last attempt (a hung one costs a whole
    // ready-line time-out) is not tried again by every graph run.
    if (linkDown_ && !link.userAction) {
        logInfo("Not reconnecting to WorldPainter for a graph run: the last attempt failed");
        return false;
    }
    otherWorld_ = false;
    // The wait may last a whole ready-line time-out: the status bar says
    // what the tool waits for, not what the last action ended with.
    const int stateBefore = ui_.connectionState();
    const std::string statusBefore = ui_.statusMessage();
    ui_.setConnectionStatus(1, "Reconnecting to WorldPainter...");
    if (window_.handle() && ui_.isInitialized()) renderProgressFrame();
    if (!connectLink() || !linkServesLoadedWorld()) {
        linkDown_ = true;
        return false;
    }
    linkDown_ = false;
    logInfo("Reconnected to WorldPainter");
    fetchMissingLinkLists();
    link.listsFetched = true;
    // An earlier failure's status is over; any other stays.
    if (stateBefore == 3) ui_.setConnectionStatus(2, readyStatusText());
    else ui_.setConnectionStatus(stateBefore, statusBefore);
    return client_.isConnected();
}

std::string Application::linkBeforeCommand(LinkSession& link) {
    if (!link.refusal.empty()) return link.refusal;
    if (client_.checkConnection()) {
        if (linkServesLoadedWorld()) return {};
        link.reconnectTried = true;
    } else if (ensureLink(link)) {
        return {};
    }
    link.refusal = otherWorld_ ? kOtherWorldReason : "cannot connect to WorldPainter";
    return link.refusal;
}

std::string Application::readyStatusText() const {
    std::string missing;
    auto add = [&missing](bool absent, const char* what) {
        if (!absent) return;
        if (!missing.empty()) missing += ", ";
        missing += what;
    };
    add(layersMissing_, "layer list");
    add(colorsMissing_, "annotation colors");
    add(terrainTypes_.empty(), "terrain types");
    return missing.empty() ? std::string("Ready") : "Ready (missing from WorldPainter: " + missing + ")";
}

void Application::connectToWorldPainter() {
    ui_.setConnectionStatus(1, "Connecting to WorldPainter...");
    loaderStatusText_ = "Connecting to WorldPainter...";
    if (!connectLink()) {
        logInfo("WorldPainter not available, entering standalone mode");
        standalone_ = true;
        enterStandaloneMode();
        return;
    }
    client_.close();
    loader_.reset();  // an older loader is cancelled and joined first
    loader_ = std::make_unique<AsyncTCPLoader>();
    loader_->start(serverHost_, serverPort_);
    loaderStatusText_ = "Scanning the map...";
    loaderTileCount_ = -1;
    ui_.setConnectionStatus(2, "Loading data...");
    state_ = AppState::Loading;
    logInfo("WorldPainter reachable, starting async download");
}

void Application::pollAsyncLoad() {
    if (!loader_) {
        state_ = AppState::Failed;
        errorText_ = "No async loader";
        return;
    }
    loaderStatusText_ = loader_->getStatus();
    // Read before the queue is taken: the loader queues its last tile before
    // it publishes Complete, so every tile is in hand when the load finishes.
    const int loaderState = loader_->getState();
    if (loaderState == AsyncTCPLoader::Failed) {
        ui_.setConnectionStatus(3, loader_->getError());
        errorText_ = loader_->getError();
        loader_.reset();
        state_ = AppState::Failed;
        return;
    }
    if (loader_->hasTiles()) {
        std::vector<TileData> tiles = loader_->takeTiles();
        worldTiles_.reserve(worldTiles_.size() + tiles.size());
        for (TileData& t : tiles) worldTiles_.push_back(std::move(t));
    }
    const int c = loader_->getCurrentTile(), n = loader_->getTotalTiles();
    if (downloadProgressDue(c, n, loaderTileCount_)) {
        loaderTileCount_ = c;
        ui_.setConnectionStatus(2, "Loading data... (" + std::to_string(c) + "/" + std::to_string(n) + " tiles)");
    }
    if (loaderState == AsyncTCPLoader::Complete) finishWorldLoad();
}

void Application::assembleWorldHeights() {
    AssembledHeights a = orvane::assembleWorldHeights(worldTiles_, worldWidth_, worldHeight_, tileSize_);
    heightmap_ = std::move(a.heightmap);
    tilesAcross_ = a.tilesAcross;
    tilesDown_ = a.tilesDown;
    tilePresence_ = std::move(a.presence);
}

void Application::finishWorldLoad() {
    dimension_ = loader_->dimension();
    scriptInfo_ = loader_->scriptInfo();
    worldWidth_ = loader_->width();
    worldHeight_ = loader_->height();
    tileSize_ = loader_->tileSize();
    terrainTypes_ = loader_->terrainTypes();
    const std::string customDefs = loader_->customTerrainDefs();
    const bool worldHasFrost = loader_->hasFrost();

    std::vector<LayerTile> terrainTiles, frostTiles;
    splitTerrainAndFrostTiles(worldTiles_, terrainTiles, frostTiles);
    loader_.reset();

    logInfo("World dimensions: " + std::to_string(dimension_.width) + "x" + std::to_string(dimension_.length));
    if (worldTiles_.empty()) {
        ui_.setConnectionStatus(3, "No tiles received");
        errorText_ = "No tiles received";
        state_ = AppState::Failed;
        return;
    }
    logInfo("Received " + std::to_string(worldTiles_.size()) + " tiles");

    // The scan's sizes size every world buffer and texture: a world the GPU
    // cannot hold in one texture ends the load instead of the program.
    GLint maxTex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    if (worldWidth_ <= 0 || worldHeight_ <= 0 || tileSize_ <= 0 ||
        (maxTex > 0 && (worldWidth_ > maxTex || worldHeight_ > maxTex))) {
        logError("World size " + std::to_string(worldWidth_) + "x" + std::to_string(worldHeight_) +
                 " is not supported");
        ui_.setConnectionStatus(3, "World size not supported");
        errorText_ = "World size not supported";
        state_ = AppState::Failed;
        return;
    }

    assembleWorldHeights();

    if (!executor_.initialize(worldWidth_, worldHeight_)) {
        ui_.setConnectionStatus(3, "Failed to initialize GPU compute executor");
        errorText_ = "Failed to initialize GPU compute executor";
        state_ = AppState::Failed;
        return;
    }
    executor_.setHeightData(heightmap_);

    initGpuMesher();
    if (!gpuVoxelReady_) logInfo("GPU voxel builder unavailable; using CPU path");

    std::vector<std::uint8_t> snowMask;
    const WorldPlacement placement = makeWorldPlacement(worldTiles_, worldWidth_, worldHeight_, tileSize_);
    // A scan whose header says the map has no frost still carries frost
    // bits; they are no map of the world's and never go back as one.
    if (!frostTiles.empty() && worldHasFrost) {
        snowMask = buildSnowMask(frostTiles, placement, heightmap_.size());
        if (!snowMask.empty()) logInfo("Snow state assembled: " + std::to_string(snowMask.size()) + " pixels");
    }
    executor_.setWorldTerrain(terrainTiles.empty() ? nullptr : placeTerrainTiles(terrainTiles, placement));
    executor_.setWorldFrost(frostMapFromSnowMask(snowMask, placement));
    executor_.warmInputStreams(ui_.graph);
    if (!tilePresence_.empty()) executor_.setValidTiles(tilePresence_, tilesAcross_, tilesDown_);

    gridWidth_ = worldWidth_;
    gridHeight_ = worldHeight_;
    renderer_.setHeightRange(static_cast<float>(dimension_.minHeight), static_cast<float>(dimension_.maxHeight));
    renderer_.setGridResolution(worldWidth_, worldHeight_, ui_.getSettings()->maxTerrainGridResolution);

    const float px = -0.5f * static_cast<float>(worldWidth_);
    const float py = static_cast<float>(dimension_.maxHeight);
    const float pz = -0.5f * static_cast<float>(worldHeight_);
    const float len = std::sqrt(px * px + py * py + pz * pz);
    if (len > 0.0f) {
        camera_.setPosition(px, py, pz);
        camera_.setYaw(std::atan2(-pz / len, -px / len) * 57.29578f);
        camera_.setPitch(std::asin(-py / len) * 57.29578f);
    }
    camera_.setSpeed(0.1f * static_cast<float>(std::max(worldWidth_, worldHeight_)));

    // The Application's own connection, for exports and layer fetches: it
    // too must find the world just downloaded. What it cannot fetch now is
    // fetched again after a later reconnect.
    ui_.terrainTypeList = terrainTypes_;
    layersMissing_ = colorsMissing_ = true;
    if (!connectLink()) {
        logError("Failed to re-establish export TCP connection");
        linkDown_ = true;
    } else if (!linkServesLoadedWorld()) {
        linkDown_ = true;
    } else {
        linkDown_ = false;
        fetchMissingLinkLists();
    }

    if (!terrainTypes_.empty() && !terrainTiles.empty()) {
        if (!customDefs.empty()) {
            std::vector<CustomTerrainDef> defs = parseCustomTerrainDefs(customDefs);
            const std::int64_t seed = defs.empty() ? 0 : defs.front().seed;
            resolver_.init(std::move(defs), seed);
        }
        createTerrainColorTexture(terrainTypes_, terrainTiles);
    }
    executor_.terrainTypes_ = &terrainTypes_;

    ui_.setConnectionStatus(2, readyStatusText());
    state_ = AppState::Ready;

    const std::uint64_t preview = ui_.getPreviewNodeId();
    if (preview != 0 && ui_.graph.findNode(preview)) {
        syncMountainPeaks();
        fetchLayerData();
        updateLayerNodeParams();
        busy_ = true;
        executor_.executeDagPartial(ui_.graph, preview, nullptr);
        busy_ = false;
        processingLabel_.clear();
        ++graphRuns_;
    }
    refreshPreviewHeights();
    updateHeightRange();
    voxelRebuildNeeded_ = true;
    redrawViewport_ = true;
    ui_.markMaskPreviewsDirty();
    recordExportBaseline();
    baselineRecorded_ = true;
    releaseTileArrays(worldTiles_);
}

// ---------------------------------------------------------------- colours

void Application::createTerrainColorTexture(const std::vector<TerrainTypeInfo>& types,
                                            const std::vector<LayerTile>& terrainTiles) {
    if (worldWidth_ <= 0 || worldHeight_ <= 0) return;
    const WorldPlacement placement = makeWorldPlacement(worldTiles_, worldWidth_, worldHeight_, tileSize_);
    terrainColorImage_ = paintTerrainColorImage(types, terrainTiles, placement,
                                                resolver_.hasDefinitions() ? &resolver_ : nullptr,
                                                previewHeights_.get(), heightmap_);
    if (terrainColorImage_.size() != static_cast<std::size_t>(worldWidth_) * worldHeight_ * 3) return;

    deleteTexture(terrainColorTexture_);
    glGenTextures(1, &terrainColorTexture_);
    glBindTexture(GL_TEXTURE_2D, terrainColorTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, worldWidth_, worldHeight_, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    uploadTerrainColorRows(worldWidth_, worldHeight_);
    glBindTexture(GL_TEXTURE_2D, 0);
    terrainColorTexWidth_ = worldWidth_;
    terrainColorTexHeight_ = worldHeight_;
    redrawViewport_ = true;
    logInfo("Created terrain color texture (" + std::to_string(worldWidth_) + "x" + std::to_string(worldHeight_) +
            ")");
    if (resolver_.hasDefinitions()) resolver_.logSummary();
}

// ---------------------------------------------------------------- layers

void Application::updateLayerNodeParams() {
    const std::vector<LayerInfo>& layers = ui_.layerList;
    for (GraphNode& n : ui_.graph.nodes) {
        if (n.typeId != ActionLayerSource && n.typeId != ActionLayerExport) continue;
        const LayerInfo* layer = chosenLayer(param(n, "Layer"), layers);
        const float annotations = layer && layer->name == "Annotations" ? 1.0f : 0.0f;
        if (n.typeId == ActionLayerSource) {
            n.params["_isAnnotations"] = annotations;
        } else if (layer) {
            n.params["_layerMaxValue"] = static_cast<float>(layer->maxValue);
            n.params["_isAnnotations"] = annotations;
        }
    }
}

namespace {
// The ids of the nodes a run for `target` evaluates: the target and every
// node upstream of it.
std::unordered_set<std::uint64_t> upstreamClosure(const NodeGraph& g, std::uint64_t target) {
    std::unordered_set<std::uint64_t> seen{target};
    std::vector<std::uint64_t> open{target};
    while (!open.empty()) {
        const std::uint64_t id = open.back();
        open.pop_back();
        for (const GraphLink& l : g.links)
            if (l.dstNode == id && seen.insert(l.srcNode).second) open.push_back(l.srcNode);
    }
    return seen;
}
}  // namespace

std::vector<std::string> Application::fetchLayerData(std::uint64_t upstreamOf, LinkSession* session) {
    std::vector<std::string> unread;
    if (standalone_) return unread;
    std::unordered_set<std::uint64_t> wanted;
    if (upstreamOf != 0) wanted = upstreamClosure(ui_.graph, upstreamOf);
    LinkSession ownSession;
    LinkSession& link = session ? *session : ownSession;
    bool fetched = false;
    for (GraphNode& n : ui_.graph.nodes) {
        if (n.typeId != ActionLayerSource) continue;
        if (upstreamOf != 0 && !wanted.count(n.id)) continue;
        const LayerInfo* layer = chosenLayer(param(n, "Layer"), ui_.layerList);
        if (!layer) continue;
        const int annotation = chosenAnnotationValue(*layer, param(n, "Color"), ui_.annotationColorList);
        const auto* held = static_cast<const LayerSourceState*>(n.stateSlot.get());
        if (layerStateIsCurrent(held, layer->name, annotation)) continue;

        int maxValue = 0;
        std::vector<LayerTile> tiles;
        bool ok = false;
        if (linkBeforeCommand(link).empty()) {
            try {
                ok = client_.getLayerBinary(layer->name, maxValue, tiles, tileSize_, nullptr);
            } catch (const std::exception& e) {
                logError(std::string("Layer reply unreadable: ") + e.what());
            }
        }
        if (!ok) {
            logError("Failed to fetch layer data for '" + quoteReply(layer->name) + "'");
            unread.push_back(layer->name);
            // Whatever the slot held was another selection's values (a
            // current one is not fetched): the node now holds nothing, so it
            // and everything below it show the zeros it outputs, and the
            // next run reads the layer again.
            n.stateSlot.reset();
            n.storedHash = 0;
            n.cached = false;
            // An export sends nothing once a layer it needs is unread, so
            // it reads no more.
            if (upstreamOf != 0) break;
            continue;
        }
        fetched = true;
        n.stateSlot = buildLayerSourceState(layer->name, annotation, maxValue, tiles, worldTiles_, worldWidth_,
                                            worldHeight_, tileSize_);
        n.storedHash = 0;
        n.cached = false;
    }
    if (!link.refusal.empty()) {
        setLinkFailureStatus("Layer fetch failed: cannot connect to WorldPainter");
    } else if (!unread.empty()) {
        // The preview shows zeros for it: the status says which layer.
        ui_.setConnectionStatus(3, "Layer '" + unread.front() + "' could not be read");
    } else if (fetched && ui_.connectionState() == 3 && !otherWorld_) {
        // The link works again: an earlier failure's status is over.
        ui_.setConnectionStatus(2, readyStatusText());
    }
    return unread;
}

// ---------------------------------------------------------------- exports

bool Application::isPreviewMaskOutput() const {
    const GraphNode* node = ui_.graph.findNode(ui_.getPreviewNodeId());
    if (!node) return false;
    if (const INode* type = NodeRegistry::instance().find(node->typeId); type && type->outputType() == PinMask)
        return true;
    if (node->category == CategoryMerge)
        for (const GraphPin& p : node->outputs)
            if (p.dataType == PinMask) return true;
    return false;
}

void Application::dispatchExportRequest() {
    if (exportBusy_ || state_ != AppState::Ready || standalone_) return;
    const GraphNode* preview = ui_.graph.findNode(ui_.getPreviewNodeId());
    if (!preview) return;
    if (preview->typeId == ActionLayerExport) {
        exportLayer(*preview);
        return;
    }
    if (isPreviewMaskOutput()) exportUnavailableRequested_ = true;
    else exportDialogRequested_ = true;
}

std::string Application::runPreviewForExport(LinkSession& link) {
    const std::uint64_t preview = ui_.getPreviewNodeId();
    if (preview == 0 || worldWidth_ <= 0 || !ui_.graph.findNode(preview) || !executor_.hasComputeContext())
        return {};
    syncMountainPeaks();
    if (!standalone_) {
        // Only the layers the result depends on: an unrelated layer source
        // cannot fail the export. One that fails would leave its node with
        // no values or another layer's, a result nobody previewed.
        const std::vector<std::string> unread = fetchLayerData(preview, &link);
        if (!unread.empty()) return otherWorld_ ? kOtherWorldReason : "layer '" + unread.front() + "' could not be read";
        updateLayerNodeParams();
    }
    executor_.setHeightData(heightmap_);
    busy_ = true;
    const bool complete = executor_.executeDagPartial(ui_.graph, preview, nullptr);
    busy_ = false;
    processingLabel_.clear();
    ++graphRuns_;
    takeRunResult();
    // A run cut short left the executor's textures and the nodes' outputs
    // empty: nothing of it is the previewed result.
    if (!complete) return kRunCutShortReason;
    return {};
}

void Application::exportPreviewBundleToWorldPainter(bool heightmap, bool textures, bool frost) {
    if (standalone_) {
        logInfo("exportPreviewBundleToWorldPainter: standalone mode, skipping");
        return;
    }
    if (exportBusy_ || !(heightmap || textures || frost) || worldWidth_ <= 0 || worldHeight_ <= 0) return;
    if (refuseWithoutGpu()) return;
    if (!ui_.graph.findNode(ui_.getPreviewNodeId()) || worldTiles_.empty()) return;
    // Connected before the graph run, whose layer fetches then use the same
    // connection: one attempt for the whole export.
    LinkSession link;
    link.userAction = true;
    if (!ensureLink(link)) {
        logError(otherWorld_ ? "Export: refused, WorldPainter has a different map open"
                             : "Export: failed to connect to WorldPainter");
        setLinkFailureStatus("Export failed: cannot connect to WorldPainter");
        return;
    }

    if (const std::string why = runPreviewForExport(link); !why.empty()) {
        // The run used no values, or another layer's, for a layer, or did
        // not finish: a result nobody previewed. No part goes out.
        ExportReport& r = exportReport_;
        r = ExportReport{};
        const bool chosen[3] = {heightmap, textures, frost};
        for (int i = 0; i < 3; ++i) r.requested[i] = r.refused[i] = chosen[i];
        r.refusal = why;
        logError("Export: nothing sent: " + quoteReply(why));
        setLinkFailureStatus("Export stopped: " + why);
        exportCompleteRequested_ = true;
        return;
    }
    const GraphNode* node = ui_.graph.findNode(ui_.getPreviewNodeId());
    if (!node) return;
    const StreamBundle& bundle = node->streamOutputs;
    if (!bundle.heights || bundle.width < 1) {
        logError("Export: preview node has no valid stream bundle");
        return;
    }

    exportBusy_ = true;
    ui_.setConnectionStatus(2, "Exporting to WorldPainter...");
    renderProgressFrame();

    // The buffers are held for the whole export: a progress frame cannot
    // free them under the uploads.
    const FloatBuffer heights = bundle.heights;
    const ByteBuffer terrain = bundle.textures;
    const ByteBuffer frostBytes = bundle.frost;
    const bool terrainStandIn = bundle.texturesStandIn, frostStandIn = bundle.frostStandIn;
    ExportReport& r = exportReport_;
    r = ExportReport{};
    r.requested[0] = heightmap && heights && !heights->empty();
    // A map that is, or still holds cells of, a stand-in for one the world
    // lacks would overwrite the map with values nobody painted: only maps
    // whose every cell is the world's own or a node's go out.
    const bool realTerrain = terrain && !terrain->empty() && !terrainStandIn;
    const bool realFrost = frostBytes && !frostBytes->empty() && !frostStandIn;
    r.requested[1] = textures && realTerrain;
    r.requested[2] = frost && realFrost;
    r.unavailable[1] = textures && !realTerrain;
    r.unavailable[2] = frost && !realFrost;
    if (r.unavailable[1]) logInfo("Export: textures not sent: the previewed result holds no terrain map");
    if (r.unavailable[2]) logInfo("Export: frost not sent: the previewed result holds no frost map");
    bool error = false;
    const int W = worldWidth_, H = worldHeight_, n = tileSize_;
    static constexpr const char* kPartNames[3] = {"heightmap", "textures", "frost"};

    // Why the parts from here on are not sent; empty while they may be.
    std::string refusal;
    // Before each upload: the link must still serve the loaded world (the
    // map editor may have opened another map since the last command). A
    // refusal holds for the part and every later one.
    auto mayUpload = [&](int part) {
        refusal = linkBeforeCommand(link);
        if (refusal.empty()) return true;
        logError(std::string("Export: ") + kPartNames[part] + " not sent: " + quoteReply(refusal));
        r.refused[part] = true;
        error = true;
        return false;
    };
    // One part's outcome: a success records the exported buffer as the new
    // baseline, a failure shows which part failed.
    auto settle = [&](int part, bool ok, const char* what, BufferIdentity& baseline,
                      std::shared_ptr<const void> exported) {
        if (ok) {
            logInfo(std::string("Export: ") + what + " uploaded");
            r.uploaded[part] = true;
            baseline.set(std::move(exported));
        } else {
            logError(std::string("Export: ") + what + " upload failed");
            ui_.setConnectionStatus(3, std::string("Export failed (") + what + ")");
            error = true;
        }
    };
    if (r.requested[0] && mayUpload(0)) {
        std::vector<HeightTile> tiles;
        const bool ok = cutHeightTiles(*heights, worldTiles_, W, H, n, tiles) &&
                        client_.uploadHeightmap(tiles, W, H, n,
                                                [this](int c, int t) { onHeightmapUploadProgress(c, t); });
        settle(0, ok, "heightmap", baselineHeights_, identity(heights));
    }
    if (r.requested[1] && mayUpload(1)) {
        std::vector<LayerTile> tiles;
        const bool ok = cutTerrainTiles(*terrain, worldTiles_, W, H, n, tiles) &&
                        client_.uploadTerrainMap(tiles, n, [this](int c, int t) { onTexturesUploadProgress(c, t); });
        settle(1, ok, "textures", baselineTextures_, identity(terrain));
    }
    if (r.requested[2] && mayUpload(2)) {
        std::vector<LayerTile> tiles;
        const bool ok = cutFrostTiles(*frostBytes, worldTiles_, W, H, n, tiles) &&
                        client_.uploadLayer("Frost", 1, tiles, n,
                                            [this](int c, int t) { onFrostUploadProgress(c, t); });
        settle(2, ok, "frost", baselineFrost_, identity(frostBytes));
    }
    r.refusal = refusal;
    if (!refusal.empty()) setLinkFailureStatus("Export stopped: " + refusal);
    else if (error) ui_.setConnectionStatus(3, "Export finished with errors");
    else ui_.setConnectionStatus(2, "Export complete");
    exportCompleteRequested_ = true;
    exportBusy_ = false;
}

namespace {
void uploadProgress(Application& app, UIManager& ui, const char* status, const char* log, int current, int total) {
    if (!uploadProgressDue(current, total)) return;
    ui.setConnectionStatus(2, status + std::to_string(current) + "/" + std::to_string(total) + " tiles)");
    app.renderProgressFrame();
    logInfo(log + std::to_string(current) + "/" + std::to_string(total));
}
}  // namespace

void Application::onHeightmapUploadProgress(int current, int total) {
    uploadProgress(*this, ui_, "Exporting heightmap... (", "Export progress (heightmap): ", current, total);
}
void Application::onTexturesUploadProgress(int current, int total) {
    uploadProgress(*this, ui_, "Exporting textures... (", "Export progress (textures): ", current, total);
}
void Application::onFrostUploadProgress(int current, int total) {
    uploadProgress(*this, ui_, "Exporting frost... (", "Export progress (frost): ", current, total);
}
void Application::onLayerUploadProgress(const std::string& layerName, int current, int total) {
    if (!uploadProgressDue(current, total)) return;
    ui_.setConnectionStatus(2, "Exporting layer '" + layerName + "'... (" + std::to_string(current) + "/" +
                                   std::to_string(total) + " tiles)");
    renderProgressFrame();
}

void Application::exportLayer(const GraphNode& node) {
    if (standalone_) return;
    LinkSession link;
    link.userAction = true;
    // A list the load missed showed "Not available" in the node, so the
    // node's index chose nothing the user saw. The list is fetched now and
    // shown in the node, and this export sends nothing: the user chooses
    // first. The map is checked first on an open link too: a list of
    // another map would be one the user must not choose from.
    const bool layersUnseen = layersMissing_, colorsUnseen = colorsMissing_;
    if (layersMissing_ || colorsMissing_) {
        if (const std::string refusal = linkBeforeCommand(link); !refusal.empty()) {
            logError("Layer export failed: " + quoteReply(refusal));
            setLinkFailureStatus("Mask export failed: " + refusal);
            return;
        }
        if (!link.listsFetched) fetchMissingLinkLists();
    }
    const LayerInfo* shown = chosenLayer(param(node, "Layer"), ui_.layerList);
    if (layersUnseen && !layersMissing_ && !ui_.layerList.empty()) {
        logInfo("Layer export: the layer list was not available in the node; nothing sent until a layer is chosen");
        ui_.setConnectionStatus(2, "Layer list loaded: choose the layer in the Layer export node, then export again");
        return;
    }
    if (shown && shown->name == "Annotations") {
        if (colorsUnseen && !colorsMissing_ && !ui_.annotationColorList.empty()) {
            logInfo("Layer export: the annotation colors were not available in the node; nothing sent until a "
                    "color is chosen");
            ui_.setConnectionStatus(2, "Annotation colors loaded: choose the color in the Layer export node, then "
                                       "export again");
            return;
        }
        // Without a colour the user chose from a list that arrived, the mask
        // would go in as a graded layer over every annotation of the map.
        if (colorsMissing_) {
            logError("Layer export to 'Annotations' not sent: the annotation colors could not be read");
            setLinkFailureStatus("Mask export failed: the annotation colors could not be read");
            return;
        }
        if (chosenAnnotationValue(*shown, param(node, "Color"), ui_.annotationColorList) < 0) {
            logError("Layer export failed: invalid annotation color selection");
            ui_.setConnectionStatus(3, "Invalid annotation color selection");
            return;
        }
    }
    MaskExportRequest request;
    if (!buildMaskExportRequest(param(node, "Layer"), param(node, "Threshold"), param(node, "Color"), ui_.layerList,
                                ui_.annotationColorList, request)) {
        logError("Layer export failed: invalid layer selection");
        ui_.setConnectionStatus(3, "Invalid layer selection");
        return;
    }
    exportMaskToLayer(request, link);
}

void Application::exportMaskToLayer(const MaskExportRequest& request) {
    LinkSession link;
    link.userAction = true;
    exportMaskToLayer(request, link);
}

void Application::exportMaskToLayer(const MaskExportRequest& request, LinkSession& link) {
    if (standalone_ || exportBusy_ || refuseWithoutGpu()) return;
    exportBusy_ = true;
    struct Clear {
        bool& f;
        ~Clear() { f = false; }
    } clear{exportBusy_};

    const std::string quoted = quoteReply(request.layerName);
    logInfo("Exporting mask to layer '" + quoted + "'...");
    ui_.setConnectionStatus(2, "Exporting layer '" + request.layerName + "'...");
    if (!ensureLink(link)) {
        logError("Mask export to '" + quoted + "' failed");
        setLinkFailureStatus("Mask export failed: cannot connect to WorldPainter");
        return;
    }
    if (const std::string why = runPreviewForExport(link); !why.empty()) {
        logError("Mask export to '" + quoted + "' failed: " + quoteReply(why));
        setLinkFailureStatus("Mask export failed: " + why);
        return;
    }

    std::vector<float> mask;
    if (executor_.hasComputeContext()) executor_.downloadMaskData(mask);
    if (mask.empty()) {
        logError("Mask export failed: no mask data");
        ui_.setConnectionStatus(3, "Mask export failed: no data");
        return;
    }
    // The map editor may have opened another map since the last command.
    if (const std::string refusal = linkBeforeCommand(link); !refusal.empty()) {
        logError("Mask export to '" + quoted + "' failed: " + quoteReply(refusal));
        setLinkFailureStatus("Mask export failed: " + refusal);
        return;
    }
    std::vector<LayerTile> tiles;
    const bool cut = quantizeMaskTiles(mask, request, worldTiles_, worldWidth_, worldHeight_, tileSize_, tiles);
    const std::string name = request.layerName;
    const bool ok = cut && client_.uploadLayer(name, request.maxValue, tiles, tileSize_,
                                        [this, name](int c, int t) { onLayerUploadProgress(name, c, t); });
    if (ok) {
        ui_.setConnectionStatus(2, "Mask export complete");
        logInfo("Mask export to '" + quoted + "' complete");
    } else {
        ui_.setConnectionStatus(3, "Mask export failed");
        logError("Mask export to '" + quoted + "' failed");
    }
}

void Application::exportBrush(const BrushExportRequest& request) {
    if (refuseWithoutGpu()) return;
    logInfo("Exporting brush to: " + request.path);
    if (ui_.getPreviewNodeId() != 0 && worldWidth_ > 0 && executor_.hasComputeContext() &&
        ui_.graph.findNode(ui_.getPreviewNodeId())) {
        executor_.setHeightData(heightmap_);
        busy_ = true;
        const bool complete = executor_.executeDagPartial(ui_.graph, ui_.getPreviewNodeId(), nullptr);
        busy_ = false;
        processingLabel_.clear();
        ++graphRuns_;
        redrawViewport_ = true;
        if (!complete) {
            // The nodes' outputs are gone with the old context: no brush of
            // a result the run did not reach.
            refreshPreviewHeights();
            logError(std::string("Brush export: nothing written: ") + kRunCutShortReason);
            ui_.setConnectionStatus(3, std::string("Brush export failed: ") + kRunCutShortReason);
            return;
        }
    }
    refreshPreviewHeights();
    if (!previewHeights_ || previewHeights_->empty()) {
        logError("Brush export: no preview heightmap available");
        return;
    }
    // Logs its own success or failure line.
    writeBrushPng(request.path, *previewHeights_, worldWidth_, worldHeight_, request.width, request.height,
                  request.sixteenBit);
}

// ---------------------------------------------------------------- baseline

namespace {
const GraphNode* previewNode(const UIManager& ui) { return ui.graph.findNode(ui.getPreviewNodeId()); }
}  // namespace

void Application::recordExportBaseline() {
    const GraphNode* node = previewNode(ui_);
    baselineHeights_.set(node ? identity(node->streamOutputs.heights) : nullptr);
    baselineTextures_.set(node ? identity(node->streamOutputs.textures) : nullptr);
    baselineFrost_.set(node ? identity(node->streamOutputs.frost) : nullptr);
}

bool Application::previewHasTerrainMap() const {
    const GraphNode* node = previewNode(ui_);
    if (!node) return false;
    const ByteBuffer& b = node->streamOutputs.textures;
    return b && !b->empty() && !node->streamOutputs.texturesStandIn;
}
bool Application::previewHasFrostMap() const {
    const GraphNode* node = previewNode(ui_);
    if (!node) return false;
    const ByteBuffer& b = node->streamOutputs.frost;
    return b && !b->empty() && !node->streamOutputs.frostStandIn;
}

bool Application::hasUnexportedHeightmap() const {
    const GraphNode* node = previewNode(ui_);
    return baselineRecorded_ && node && !baselineHeights_.same(identity(node->streamOutputs.heights));
}
// A stand-in map is nothing an export would send, so nothing unexported.
bool Application::hasUnexportedTextures() const {
    const GraphNode* node = previewNode(ui_);
    return baselineRecorded_ && previewHasTerrainMap() &&
           !baselineTextures_.same(identity(node->streamOutputs.textures));
}
bool Application::hasUnexportedFrost() const {
    const GraphNode* node = previewNode(ui_);
    return baselineRecorded_ && previewHasFrostMap() && !baselineFrost_.same(identity(node->streamOutputs.frost));
}

}  // namespace orvane
