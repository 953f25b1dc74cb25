#pragma once
// Installs the terrain node classes into the node registry's factory list
// (in registration order), so that every registerNodeTypes() — run by each
// executor initialisation — creates fresh objects of them. Call it once at
// start-up, before the executor is first initialised.
namespace orvane {

void installNodeTypes();

}  // namespace orvane
