// Freezes the prototypes of the standard constructors, so that no page
// script can change what every object inherits.
(function () {
  'use strict';
  const constructors = [Object, Function, Array, String, Number, Boolean, Symbol, BigInt,
    Error, RegExp, Date, Promise, Map, Set, WeakMap, WeakSet];
  for (let i = 0; i < constructors.length; i++) Object.freeze(constructors[i].prototype);
})();
