// Placeholder so the shared test library is never empty.
namespace brakmar_test_common_placeholder { int unused = 0; }
