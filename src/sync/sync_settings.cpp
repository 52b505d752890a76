// Settings of the sync engine (placeholder until the engine lands).
namespace orvane {}
