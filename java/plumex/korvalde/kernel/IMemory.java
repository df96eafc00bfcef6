// The kernel memory as templates see it: values by address, states by context.
package plumex.korvalde.kernel;

public interface IMemory {
  // The stored value, or null when the cell is empty.
  String Load(MemoryAddress address) throws MemoryException;

  // Stores a value; null empties the cell.
  void Store(MemoryAddress address, String value) throws MemoryException;

  void Copy(MemoryAddress from, MemoryAddress to) throws MemoryException;

  // INITIAL for a context whose state was never set.
  State getState(TID context) throws MemoryException;

  void setState(TID context, State state) throws MemoryException;
}
