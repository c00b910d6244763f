// The host layer's shared pieces.
namespace zanfly {}
