"""Kelvara QEL: design high-power model rockets and fly them, one flight or thousands."""

from kelvara.qel import _qel
from kelvara.qel._qel import QelError, __version__

# Re-export every public name the native module defines.
__all__ = [name for name in dir(_qel) if not name.startswith("_")]
globals().update({name: getattr(_qel, name) for name in __all__})
